# Small helpers shared by the folder CMakeLists files.

# Adds each listed folder that has a CMakeLists.txt (folders appear as the work grows).
function(trw_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# trw_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest binary; its tests are listed for ctest when the suite runs. Each test also carries the label
# folder:<its folder below tests/> (e.g. folder:service_object/events), which ./x tsan selects by.
function(trw_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE TRW_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                                             TRW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  file(RELATIVE_PATH _folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  set(_labels "folder:${_folder}")
  foreach(_label IN LISTS T_LABELS)
    string(APPEND _labels "\\;${_label}")  # one list value through the discovery script
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${_labels}")
endfunction()
