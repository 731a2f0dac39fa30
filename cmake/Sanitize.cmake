# PDFT_SANITIZE: every target built with AddressSanitizer and UndefinedBehaviorSanitizer,
# any report fatal. Under clang the code also carries libFuzzer's coverage
# instrumentation, so the fuzz targets of this build fuzz an instrumented core.
option(PDFT_SANITIZE "Build with ASan and UBSan (and fuzzing coverage under clang)" OFF)
if(PDFT_SANITIZE)
  set(PDFT_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    list(APPEND PDFT_SANITIZE_FLAGS -fsanitize=fuzzer-no-link)
  endif()
  add_compile_options(${PDFT_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
