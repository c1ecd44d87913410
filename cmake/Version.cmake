# The release's one version number is the project's (`project(... VERSION)`).
# The plug-in's information table, the Windows version resources and the
# host's --version all take it, with the product name and the copyright line
# below, from the header generated here: fpi_version.h, through the INTERFACE
# target fpi_version.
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

# The four numbers of a Windows file version: 1.0 is 1,0,0,0.
string(REPLACE "." ";" version_numbers "${PROJECT_VERSION}.0.0.0")
list(SUBLIST version_numbers 0 4 version_numbers)
list(JOIN version_numbers "," FPI_VERSION_NUMBERS)

configure_file(${CMAKE_CURRENT_LIST_DIR}/fpi_version.h.in
               ${PROJECT_BINARY_DIR}/generated/fpi_version.h @ONLY)
add_library(fpi_version INTERFACE)
target_include_directories(fpi_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

if(WIN32)
  enable_language(RC)
endif()

# fpi_add_version_resource(TARGET DESCRIPTION): the version resource that
# Windows shows under Properties > Details and installers read: the version,
# DESCRIPTION, the file's own name, the product name and the copyright line.
# Compiled by windres from the header's texts, apart from TARGET's compile
# options, which are not windres's. The description is also kept as the
# target's property FPI_FILE_DESCRIPTION, for the test that reads it back.
# Elsewhere than on Windows the property is all it sets.
function(fpi_add_version_resource target description)
  set_property(TARGET ${target} PROPERTY FPI_FILE_DESCRIPTION "${description}")
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    set(file_type VFT_DLL)
  endif()
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version_resource.rc.in template)
  string(CONFIGURE "${template}" resource @ONLY)
  set(resource_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  file(GENERATE OUTPUT ${resource_file} CONTENT "${resource}")
  add_library(${target}_version_resource OBJECT ${resource_file})
  target_link_libraries(${target}_version_resource PRIVATE fpi_version)
  target_link_libraries(${target} PRIVATE ${target}_version_resource)
endfunction()
