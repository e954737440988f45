# Debian packages, built with `cpack -G DEB` in the build folder:
#   corvane_VERSION_ARCH.deb      the programs and the shared libraries
#   corvane-dev_VERSION_ARCH.deb  headers, CMake package and pkg-config files
#   python3-corvane_VERSION_ARCH.deb  the Python package corvane (with the build's Python)
# The runtime package's dependencies are worked out by dpkg-shlibdeps from the
# libraries the programs link.
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${CORVANE_RUNTIME_COMPONENT} ${CORVANE_DEV_COMPONENT} ${CORVANE_PYTHON_COMPONENT})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane developers <corvane@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs' own libraries are in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/share ${PROJECT_BINARY_DIR}/datrel
  ${PROJECT_BINARY_DIR}/myotrace)

find_program(CORVANE_DPKG dpkg)
if(CORVANE_DPKG)
  execute_process(COMMAND ${CORVANE_DPKG} --print-architecture OUTPUT_VARIABLE corvane_deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(corvane_deb_arch amd64)
endif()

string(TOUPPER ${CORVANE_RUNTIME_COMPONENT} runtime)
string(TOUPPER ${CORVANE_DEV_COMPONENT} dev)
# The first line of each description is the package's summary.
string(CONCAT CPACK_DEBIAN_${runtime}_DESCRIPTION
  "Analysis of cardiac field-potential recordings from multi-well plates\n"
  "Corvane detects the Na spike of every beat in field-potential recordings of\n"
  "multi-well microelectrode plates, averages the field potential around the\n"
  "spikes, measures Na amplitude, Na slope and QT interval and summarises them\n"
  "per dose for drug-safety screening. The programs corvane, corvane-batch and\n"
  "pvsynth and the libraries Datrel (file formats) and Myotrace (analysis engine).")
string(CONCAT CPACK_DEBIAN_${dev}_DESCRIPTION
  "Corvane's libraries Datrel and Myotrace: development files\n"
  "Headers, the CMake package Corvane (find_package(Corvane COMPONENTS datrel\n"
  "myotrace)) and the pkg-config modules corvane-datrel and corvane-myotrace.")
set(CPACK_DEBIAN_${runtime}_PACKAGE_NAME corvane)
set(CPACK_DEBIAN_${runtime}_FILE_NAME corvane_${PROJECT_VERSION}_${corvane_deb_arch}.deb)
set(CPACK_DEBIAN_${runtime}_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_${dev}_PACKAGE_NAME corvane-dev)
set(CPACK_DEBIAN_${dev}_FILE_NAME corvane-dev_${PROJECT_VERSION}_${corvane_deb_arch}.deb)
set(CPACK_DEBIAN_${dev}_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_${dev}_PACKAGE_DEPENDS "corvane (= ${PROJECT_VERSION}), libstdc++-12-dev | libstdc++-dev")
set(CPACK_DEBIAN_${dev}_PACKAGE_SHLIBDEPS OFF)

if(CORVANE_PYTHON_COMPONENT)
  string(TOUPPER ${CORVANE_PYTHON_COMPONENT} python)
  string(CONCAT CPACK_DEBIAN_${python}_DESCRIPTION
    "Corvane's analysis in Python, and on a Dask cluster\n"
    "The Python package corvane: plates as numpy arrays, corvane-batch's analysis\n"
    "with its table as a pandas DataFrame, and python3 -m corvane.distributed,\n"
    "which analyses a campaign of plates over a Dask cluster.")
  set(CPACK_DEBIAN_${python}_PACKAGE_NAME python3-corvane)
  set(CPACK_DEBIAN_${python}_FILE_NAME python3-corvane_${PROJECT_VERSION}_${corvane_deb_arch}.deb)
  set(CPACK_DEBIAN_${python}_PACKAGE_SECTION python)
  # The module is built for one Python version.
  math(EXPR corvane_python_next "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_${python}_PACKAGE_DEPENDS
    "corvane (= ${PROJECT_VERSION}), python3 (>= ${CORVANE_PYTHON_VERSION}~), python3 (<< ${Python3_VERSION_MAJOR}.${corvane_python_next}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_${python}_PACKAGE_RECOMMENDS "python3-distributed, python3-openpyxl, python3-matplotlib")
endif()

include(CPack)
