# The release's one version number is the project's (`project(... VERSION)`).
# The plug-in's information table and the host's --version take it, with
# the product name and the copyright line below, from the header generated
# here: fpi_version.h, through the INTERFACE target fpi_version.
#
# The information table writes the version as major.minor with the minor
# number in two digits: 1.0 is "1.00", 1.2 would be "1.02", 1.10 "1.10".
set(FPI_PRODUCT_NAME "statistics.fpi")
set(FPI_COPYRIGHT "Copyright (c) 2026 The statistics.fpi developers")

if(PROJECT_VERSION_MINOR GREATER 99)
  message(FATAL_ERROR "version ${PROJECT_VERSION}: the information table has two digits for "
                      "the minor number")
endif()
if(PROJECT_VERSION_MINOR LESS 10)
  set(FPI_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
  set(FPI_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/fpi_version.h.in
               ${PROJECT_BINARY_DIR}/generated/fpi_version.h @ONLY)
add_library(fpi_version INTERFACE)
target_include_directories(fpi_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
