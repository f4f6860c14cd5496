# Text output end to end: PrintNormal of the bench receipt to the simulated printer, synchronous and queued.
add_executable(bench_model ${CMAKE_CURRENT_LIST_DIR}/model_bench.cpp)
target_link_libraries(bench_model PRIVATE svc_model control printer_sim common_config platform benchmark::benchmark)
target_compile_definitions(bench_model PRIVATE TRW_RECEIPT_FILE="${CMAKE_CURRENT_LIST_DIR}/data/receipt.txt")
