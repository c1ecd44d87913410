# The release archive: the plug-in, the stand-in host, the README and the
# licence, in one folder named with the version and the platform. A zip for
# Windows, a tar.gz elsewhere:
#   cmake --build --preset windows-x64 --target package
#     -> statistics-fpi-1.0-windows-x64.zip
install(TARGETS statistics LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(TARGETS fpi_host RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(platform windows-x64)
  else()
    set(platform windows-x86)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_NAME statistics-fpi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${platform})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
