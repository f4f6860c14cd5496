# Printer link: CPU used by a process that holds a claimed, enabled printer on the simulator (status polling).
add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp)
target_link_libraries(bench_link PRIVATE svc_model control common_config platform benchmark::benchmark)
target_compile_definitions(bench_link PRIVATE TRW_PRINTER_SIM="$<TARGET_FILE:trw-printer-sim>")
add_dependencies(bench_link trw-printer-sim)
