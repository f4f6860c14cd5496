# A picture file to the printer's raster bytes: load, scale, dither, stripes, and each step alone.
add_executable(bench_bitmap ${CMAKE_CURRENT_LIST_DIR}/bitmap_bench.cpp)
target_link_libraries(bench_bitmap PRIVATE svc_model platform benchmark::benchmark)
