cmake_minimum_required(VERSION 3.21)
# Compares this build's exactness corpus with the native build's, byte for
# byte, and on a difference shows the first entries that differ.
#   cmake -DNATIVE=... -DTHIS=... -P CompareCorpus.cmake
if(NOT EXISTS "${NATIVE}")
  message(FATAL_ERROR "no native corpus at ${NATIVE}: run the native tests (ctest --preset ci) "
                      "first, or set FPI_NATIVE_CORPUS")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${NATIVE}" "${THIS}"
                RESULT_VARIABLE differ)
if(differ)
  find_program(diff_program diff)
  if(diff_program)
    execute_process(COMMAND ${diff_program} "${NATIVE}" "${THIS}" OUTPUT_VARIABLE differences)
    string(SUBSTRING "${differences}" 0 4000 differences)
  endif()
  message(FATAL_ERROR "${THIS} differs from the native ${NATIVE}:\n${differences}")
endif()
message(STATUS "${THIS}: identical to the native build's corpus")
