# Translation of one receipt: parse the print data, build the command bytes, convert the text.
add_executable(bench_translation ${CMAKE_CURRENT_SOURCE_DIR}/translation_bench.cpp)
target_link_libraries(bench_translation PRIVATE svc_translation benchmark::benchmark)
target_compile_definitions(bench_translation PRIVATE TRW_RECEIPT_FILE="${CMAKE_CURRENT_SOURCE_DIR}/data/receipt.txt")
