# The release archive: the plug-in, the stand-in host, the README, its docs and the
# licence, in one folder named with the version and the platform. A zip for
# Windows, a tar.gz elsewhere, with its SHA-256 in SHA256SUMS beside it:
#   cmake --build --preset windows-x64 --target package
#     -> statistics-fpi-1.0-windows-x64.zip, SHA256SUMS
# CPack installs the files (stripped) into a staging folder; the archive is
# written from there by ReleaseArchive.cmake, byte for byte the same for
# every build of one commit, which CPack's own ZIP and TGZ generators are not.
if(WIN32)
  # Stripping a PE file writes the time of day into its header unless
  # SOURCE_DATE_EPOCH names one: 0, as the linker writes (--no-insert-timestamp).
  install(CODE [[set(fpi_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
                 set(ENV{SOURCE_DATE_EPOCH} 0)]])
endif()
install(TARGETS statistics LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(TARGETS fpi_host RUNTIME DESTINATION .)
if(WIN32)
  install(CODE [[set(ENV{SOURCE_DATE_EPOCH} "${fpi_date_epoch}")]])
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
# The documents the README links to, for the reader of an unpacked archive.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(platform windows-x64)
  else()
    set(platform windows-x86)
  endif()
  set(CPACK_FPI_ARCHIVE_TYPE zip)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
  set(CPACK_FPI_ARCHIVE_TYPE tar.gz)
endif()
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ReleaseArchive.cmake)
# The commit whose time every entry of the archive gets.
set(CPACK_FPI_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PACKAGE_NAME statistics-fpi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
