# Status latency, wire use and CPU per receipt of the whole stack on the simulated printer, side by side.
add_executable(bench_status ${CMAKE_CURRENT_LIST_DIR}/status_bench.cpp)
target_link_libraries(bench_status PRIVATE svc_model svc_translation control printer_sim common_config platform)
target_compile_definitions(bench_status PRIVATE TRW_PRINTER_SIM="$<TARGET_FILE:trw-printer-sim>"
                                                TRW_RECEIPT_FILE="${CMAKE_CURRENT_LIST_DIR}/data/receipt.txt")
add_dependencies(bench_status trw-printer-sim)
