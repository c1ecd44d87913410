# Run by CPack's External generator (see Packaging.cmake) once the release's
# files are staged in CPACK_TEMPORARY_DIRECTORY: writes the archive and
# SHA256SUMS, which CPack then copies into the build folder.
#
# Two builds of one commit must give the same archive, byte for byte, so
# nothing of the machine or the moment goes in:
# - every entry's time is SOURCE_DATE_EPOCH if set, else the commit's time;
# - entries in order of name, owned by 0:0, their permissions those of the
#   install rules, never the umask's;
# - gzip stores neither a name nor a time; zip stores no extra fields
#   (owners, Unix times), and its MS-DOS times are read in UTC.
# CPack's own ZIP and TGZ generators keep each file's time and owner.
set(top ${CPACK_TOPLEVEL_DIRECTORY})
set(folder ${CPACK_PACKAGE_FILE_NAME})
set(archive ${top}/${folder}.${CPACK_FPI_ARCHIVE_TYPE})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${top} RESULTS_VARIABLE statuses
                  ERROR_VARIABLE problem)
  foreach(status IN LISTS statuses)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "release archive: '${ARGN}' failed (${statuses}): ${problem}")
    endif()
  endforeach()
endfunction()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CPACK_FPI_SOURCE_DIR}
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$" OR epoch LESS 315532800)
  # Not a commit, or older than a zip can hold: 1980-01-01, UTC.
  set(epoch 315532800)
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${top} ${top}/${folder}/*)
list(APPEND entries ${folder})
list(SORT entries)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${top}/${entry})
    file(CHMOD ${top}/${entry} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

if(CPACK_FPI_ARCHIVE_TYPE STREQUAL "zip")
  find_program(zip_program zip)
  if(NOT zip_program)
    message(FATAL_ERROR "release archive: Info-ZIP's zip not found (Debian: zip)")
  endif()
  run(touch --no-dereference --date=@${epoch} ${entries})
  run(${CMAKE_COMMAND} -E env TZ=UTC0 ${zip_program} -X -q ${archive} ${entries})
else()
  run(tar --create --format=gnu --sort=name --mtime=@${epoch} --owner=0 --group=0
      --numeric-owner --file=- ${folder}
      COMMAND gzip -9 --no-name --stdout OUTPUT_FILE ${archive})
endif()

file(SHA256 ${archive} sum)
file(WRITE ${top}/SHA256SUMS "${sum}  ${folder}.${CPACK_FPI_ARCHIVE_TYPE}\n")
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive} ${top}/SHA256SUMS)
