# Install rules. An installed prefix runs wherever it lies, and other programs
# build against Datrel and Myotrace with find_package(Corvane) or pkg-config.
#
# Two components, which the Debian packages follow:
#   runtime  what a user runs: the programs and the shared libraries (and the
#            desktop program's .desktop file, icon and default configuration)
#   dev      what a developer builds with: headers under include/corvane, the
#            unversioned library links, the CMake package and pkg-config files
set(CORVANE_RUNTIME_COMPONENT runtime)
set(CORVANE_DEV_COMPONENT dev)
set(CORVANE_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Corvane)

# Until version 1 every minor version may change the libraries' interfaces:
# the soname and the package's compatibility follow that.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(CORVANE_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  set(CORVANE_PACKAGE_COMPATIBILITY SameMinorVersion)
else()
  set(CORVANE_SOVERSION ${PROJECT_VERSION_MAJOR})
  set(CORVANE_PACKAGE_COMPATIBILITY SameMajorVersion)
endif()

# Installed programs find the project's libraries relative to themselves, and
# the libraries find each other in their own folder: no LD_LIBRARY_PATH. Must
# be set before the targets are declared.
file(RELATIVE_PATH corvane_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${corvane_bin_to_lib}")

# corvane_install_programs(target...): programs for the user.
function(corvane_install_programs)
  install(TARGETS ${ARGN} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${CORVANE_RUNTIME_COMPONENT})
endfunction()

# corvane_install_library(target NAME name DESCRIPTION text [REQUIRES pc-module...] HEADERS header...)
# A shared library for other programs: the imported target Corvane::NAME, the
# pkg-config module corvane-NAME and its public headers in include/corvane
# (included as <corvane/CHeader.h>; the headers include each other by name).
function(corvane_install_library target)
  cmake_parse_arguments(ARG "" "NAME;DESCRIPTION" "REQUIRES;HEADERS" ${ARGN})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${ARG_NAME}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${CORVANE_SOVERSION}
    INSTALL_RPATH "$ORIGIN")
  target_compile_features(${target} PUBLIC cxx_std_20)
  install(TARGETS ${target} EXPORT CorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT ${CORVANE_RUNTIME_COMPONENT} NAMELINK_COMPONENT ${CORVANE_DEV_COMPONENT}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${ARG_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane
    COMPONENT ${CORVANE_DEV_COMPONENT})

  # pkg-config: paths relative to the .pc file, so the prefix may move.
  get_target_property(lib ${target} OUTPUT_NAME)
  if(NOT lib)
    set(lib ${target})
  endif()
  file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  list(JOIN ARG_REQUIRES ", " requires)
  set(pc ${PROJECT_BINARY_DIR}/pkgconfig/corvane-${ARG_NAME}.pc)
  file(WRITE ${pc}
    "prefix=\${pcfiledir}/${pc_to_prefix}\n"
    "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
    "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
    "\n"
    "Name: corvane-${ARG_NAME}\n"
    "Description: ${ARG_DESCRIPTION}\n"
    "Version: ${PROJECT_VERSION}\n"
    "Requires: ${requires}\n"
    "Libs: -L\${libdir} -l${lib}\n"
    "Cflags: -I\${includedir}\n")
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT ${CORVANE_DEV_COMPONENT})
endfunction()

# The CMake package Corvane, after every library has been declared.
function(corvane_install_package)
  include(CMakePackageConfigHelpers)
  install(EXPORT CorvaneTargets NAMESPACE Corvane:: DESTINATION ${CORVANE_CMAKE_INSTALL_DIR}
    COMPONENT ${CORVANE_DEV_COMPONENT})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/CorvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/CorvaneConfig.cmake INSTALL_DESTINATION ${CORVANE_CMAKE_INSTALL_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/CorvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY ${CORVANE_PACKAGE_COMPATIBILITY})
  install(FILES ${PROJECT_BINARY_DIR}/CorvaneConfig.cmake ${PROJECT_BINARY_DIR}/CorvaneConfigVersion.cmake
    DESTINATION ${CORVANE_CMAKE_INSTALL_DIR} COMPONENT ${CORVANE_DEV_COMPONENT})
endfunction()
