# Options every target of the project links against (PRIVATE), so that the
# floating-point rules and the warning set are written down exactly once.
add_library(fpi_compile_options INTERFACE)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(fpi_compile_options INTERFACE
    -Wall -Wextra -Wpedantic
    -Wconversion -Wsign-conversion -Wshadow
    -Wold-style-cast -Wdouble-promotion
    -Wnon-virtual-dtor -Woverloaded-virtual
    # Every statistic must be bit-identical to the plain sequence of IEEE
    # double operations: no fused multiply-add, no algebraic rewriting.
    -ffp-contract=off -fno-fast-math)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86")
    # x87 keeps 80-bit intermediates; SSE2 rounds every step to double.
    target_compile_options(fpi_compile_options INTERFACE -msse2 -mfpmath=sse)
  endif()
  if(FPI_WARNINGS_AS_ERRORS)
    target_compile_options(fpi_compile_options INTERFACE -Werror)
  endif()
  # Reproducible builds: two clones of one commit, built in different
  # folders, give the same bytes. So no folder's path goes into a binary
  # (debug information, __FILE__): the source folder is written ".", the
  # build folder, even inside it, "build" (the last map that matches wins).
  target_compile_options(fpi_compile_options INTERFACE
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  if(MINGW)
    # Every program and DLL must run on a Windows machine that has none of the
    # toolchain's DLLs: libgcc and libstdc++ are linked in. No time of the
    # link goes into the PE header and the export table either.
    target_link_options(fpi_compile_options INTERFACE -static -Wl,--no-insert-timestamp)
  endif()
  if(FPI_SANITIZE)
    set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(fpi_compile_options INTERFACE ${sanitizers})
    target_link_options(fpi_compile_options INTERFACE ${sanitizers})
  endif()
  if(FPI_THREAD_SANITIZER)
    set(sanitizers -fsanitize=thread -fno-omit-frame-pointer)
    target_compile_options(fpi_compile_options INTERFACE ${sanitizers})
    target_link_options(fpi_compile_options INTERFACE ${sanitizers})
  endif()
  if(FPI_FUZZ)
    # Coverage for libFuzzer in every library, the plug-in included; only the
    # fuzz programs themselves link libFuzzer's main. The library's checked
    # std::string indexing turns a read outside a text into a failure.
    target_compile_options(fpi_compile_options INTERFACE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
    target_link_options(fpi_compile_options INTERFACE -fsanitize=address,undefined)
  endif()
elseif(MSVC)
  target_compile_options(fpi_compile_options INTERFACE /W4 /fp:precise /fp:contract-)
  if(FPI_WARNINGS_AS_ERRORS)
    target_compile_options(fpi_compile_options INTERFACE /WX)
  endif()
endif()
