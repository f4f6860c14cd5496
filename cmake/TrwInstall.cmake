# Install rules of the libraries, headers and packages: the public interface library libtrwpos.so.1 in the
# library folder with its headers, pkg-config file, CMake package and Python module; the libraries nobody links
# against (the platform layer, the service objects, the Control Objects) in the private folder
# <libdir>/trwprn, which the programs and libtrwpos find through their RPATH and trw-regsvr registers.
# Components: runtime (the libraries), development (headers, pkg-config, CMake package), python.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(TRW_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/trwprn)

set_target_properties(platform TRWPrnSvc TRWControl PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS platform LIBRARY DESTINATION ${TRW_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(TARGETS TRWPrnSvc TRWControl LIBRARY DESTINATION ${TRW_INSTALL_LIBDIR} COMPONENT runtime)

set_target_properties(trwpos PROPERTIES INSTALL_RPATH "$ORIGIN/trwprn")
install(TARGETS trwpos LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/trwpos/trwpos.h ${PROJECT_SOURCE_DIR}/include/trwpos/opos.h
              ${PROJECT_SOURCE_DIR}/include/trwpos/trwpos.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trwpos COMPONENT development)

# pkg-config: written at install time, so that the prefix is the one installed to (cmake --install --prefix).
install(CODE "
  set(TRW_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(TRWPOS_VERSION \"${TRWPOS_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/package/trwpos.pc.in\" \"${PROJECT_BINARY_DIR}/package/trwpos.pc\" @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/package/trwpos.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# CMake package: relative to its own folder, so any prefix works.
set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TRWPos)
file(RELATIVE_PATH TRW_CMAKE_UP /prefix/${_cmake_dir} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/package/TRWPosConfig.cmake.in ${PROJECT_BINARY_DIR}/package/TRWPosConfig.cmake
               @ONLY)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TRWPosConfigVersion.cmake VERSION ${TRWPOS_VERSION}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TRWPosConfig.cmake ${PROJECT_BINARY_DIR}/package/TRWPosConfigVersion.cmake
        DESTINATION ${_cmake_dir} COMPONENT development)

# The Python module: Debian's folder for the distribution's prefix, the version's site folder elsewhere
# (/usr/local/lib/python3.X/dist-packages). It finds libtrwpos relative to itself.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(NOT TRW_PYTHON_INSTALL_DIR)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR NOT Python3_FOUND)
    set(TRW_PYTHON_INSTALL_DIR lib/python3/dist-packages)
  else()
    set(TRW_PYTHON_INSTALL_DIR lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
  endif()
endif()
file(RELATIVE_PATH TRW_PYTHON_LIBRARY /prefix/${TRW_PYTHON_INSTALL_DIR}/trwpos
     /prefix/${CMAKE_INSTALL_LIBDIR}/libtrwpos.so.1)
file(WRITE ${PROJECT_BINARY_DIR}/package/_library.py
     "# Where libtrwpos lies relative to this module (written by the install).\nLIBRARY = \"${TRW_PYTHON_LIBRARY}\"\n")
install(FILES ${PROJECT_SOURCE_DIR}/python/trwpos/__init__.py ${PROJECT_BINARY_DIR}/python/trwpos/_opos.py
              ${PROJECT_BINARY_DIR}/package/_library.py
        DESTINATION ${TRW_PYTHON_INSTALL_DIR}/trwpos COMPONENT python)
