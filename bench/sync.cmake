# Synchronisation objects: cost of a lock round trip and CPU used by an idle timed wait loop.
add_executable(bench_sync ${CMAKE_CURRENT_LIST_DIR}/sync_bench.cpp)
target_link_libraries(bench_sync PRIVATE platform benchmark::benchmark)
