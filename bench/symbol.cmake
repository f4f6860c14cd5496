# A two-dimensional symbol drawn for a printer without its command: encode, draw, raster stripes.
add_executable(bench_symbol ${CMAKE_CURRENT_LIST_DIR}/symbol_bench.cpp)
target_link_libraries(bench_symbol PRIVATE svc_model svc_translation platform benchmark::benchmark)
