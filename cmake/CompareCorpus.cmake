cmake_minimum_required(VERSION 3.21)
# Compares a build's exactness corpus with the SHA-256 digest committed in the
# repository, so that every build checks itself without another having run;
# with -DWRITE=ON writes the corpus's digest there instead.
#   cmake -DCORPUS=.../exactness_corpus.txt -DDIGEST=.../exactness_corpus.sha256 [-DWRITE=ON]
#         -P CompareCorpus.cmake
# The digest file reads as `sha256sum` writes it, so that `sha256sum -c` in a
# build folder checks it too.
file(SHA256 "${CORPUS}" actual)
if(WRITE)
  file(WRITE "${DIGEST}" "${actual}  exactness_corpus.txt\n")
  message(STATUS "${DIGEST}: ${actual}, the digest of ${CORPUS}")
  return()
endif()
file(READ "${DIGEST}" expected)
string(REGEX MATCH "^[0-9a-f]*" expected "${expected}")
if(actual STREQUAL expected)
  message(STATUS "${CORPUS}: matches ${DIGEST}")
  return()
endif()

# Another build's corpus that matches shows which entries differ.
get_filename_component(build_root "${CORPUS}/../.." ABSOLUTE)
file(GLOB corpora "${build_root}/*/exactness_corpus.txt")
set(differences "")
foreach(other IN LISTS corpora)
  file(SHA256 "${other}" other_digest)
  find_program(diff_program diff)
  if(other_digest STREQUAL expected AND diff_program)
    execute_process(COMMAND ${diff_program} "${other}" "${CORPUS}" OUTPUT_VARIABLE differences)
    string(SUBSTRING "${differences}" 0 4000 differences)
    set(differences "\nThe entries that differ from ${other}, which matches (at most 4000 bytes):\n${differences}")
    break()
  endif()
endforeach()
message(FATAL_ERROR
  "${CORPUS} (the bits of each run's record and the bytes of each report) has the SHA-256 "
  "${actual}, but ${DIGEST} holds ${expected}.\n"
  "To see which entries differ, diff this file with a corpus that matches the digest: another "
  "build's, or the native build's on the last commit whose tests pass "
  "(`ctest --preset ci -R exactness_corpus` writes build/ci/exactness_corpus.txt).\n"
  "If the plug-in's output is meant to change, write the new digest from the native build, "
  "`cmake --build --preset ci --target exactness_corpus_digest`, and commit it with the change."
  "${differences}")
