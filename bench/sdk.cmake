# The application interface: CPU per receipt through the C interface (libtrwpos) and the Python module, with
# the device kept open, against one trw-pos run per receipt.
add_executable(bench_sdk ${CMAKE_CURRENT_LIST_DIR}/sdk_bench.cpp)
target_link_libraries(bench_sdk PRIVATE trwpos common_config platform benchmark::benchmark)
target_include_directories(bench_sdk PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(bench_sdk PRIVATE TRW_PRINTER_SIM="$<TARGET_FILE:trw-printer-sim>"
  TRW_POS="$<TARGET_FILE:trw-pos>" TRW_SVC_LIBRARY="$<TARGET_FILE:TRWPrnSvc>"
  TRW_CONTROL_LIBRARY="$<TARGET_FILE:TRWControl>" TRWPOS_LIBRARY="$<TARGET_FILE:trwpos>"
  TRW_PYTHON_PATH="${PROJECT_BINARY_DIR}/python" TRW_SDK_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/sdk_receipt.py"
  TRW_LOGO="${PROJECT_SOURCE_DIR}/examples/logo.bmp")
add_dependencies(bench_sdk trw-printer-sim trw-pos TRWPrnSvc TRWControl)
