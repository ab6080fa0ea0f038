# What `cmake --install` puts under the prefix: the public headers (the C++
# interface, the C interface and its header-only C++ layer), the shared
# library (with its SONAME link), ferrow-find and ferrow-du with their man pages and
# shell completions, the CMake
# package (find_package(ferrow) -> ferrow::ferrow) and ferrow.pc. The static
# library exists for the tests only and is not installed.
include(CMakePackageConfigHelpers)

set(FERROW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ferrow)
set(FERROW_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES
  ${PROJECT_SOURCE_DIR}/include/ferrow/ferrow.h
  ${PROJECT_SOURCE_DIR}/include/ferrow/search_options.h
  ${PROJECT_SOURCE_DIR}/include/ferrow/ferrow_c.h
  ${PROJECT_SOURCE_DIR}/include/ferrow/ferrow.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ferrow)

install(TARGETS ferrow EXPORT ferrowTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

# The installed tools find the library next to them, wherever the prefix is.
file(RELATIVE_PATH FERROW_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
include(${PROJECT_SOURCE_DIR}/cmake/tool_completions.cmake)
ferrow_install_tool(ferrow-find "${FERROW_FIND_COMPLETIONS_DIR}")
ferrow_install_tool(ferrow-du "${FERROW_DU_COMPLETIONS_DIR}")

install(EXPORT ferrowTargets NAMESPACE ferrow:: FILE ferrowTargets.cmake DESTINATION ${FERROW_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ferrowConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ferrowConfig.cmake
  INSTALL_DESTINATION ${FERROW_CMAKE_DIR})
# The SONAME changes with the major version, so only the same major is
# compatible.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ferrowConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ferrowConfig.cmake ${PROJECT_BINARY_DIR}/ferrowConfigVersion.cmake
  DESTINATION ${FERROW_CMAKE_DIR})

# ferrow.pc names its directories relative to its own place (${pcfiledir}),
# so `cmake --install --prefix` anywhere gives a file that is right there.
# Absolute install directories are written as they are.
file(RELATIVE_PATH FERROW_PC_TO_PREFIX /${FERROW_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" FERROW_PC_TO_PREFIX "${FERROW_PC_TO_PREFIX}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(FERROW_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(FERROW_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(FERROW_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  set(FERROW_PC_PREFIX "\${pcfiledir}/${FERROW_PC_TO_PREFIX}")
  set(FERROW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(FERROW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/src/ferrow.pc.in ${PROJECT_BINARY_DIR}/ferrow.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ferrow.pc DESTINATION ${FERROW_PKGCONFIG_DIR})
