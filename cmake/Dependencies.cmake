find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# MuPDF is shipped static only; its .pc file omits harfbuzz.
pkg_check_modules(MUPDF REQUIRED IMPORTED_TARGET mupdf)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(nlohmann_json 3.10 REQUIRED)

# ONNX Runtime is loaded with dlopen at run time; only its C header is needed to build.
find_path(ORT_INCLUDE_DIR onnxruntime_c_api.h
  PATHS ${PDFT_ORT_PREFIX}/include /usr/include/onnxruntime /usr/local/include/onnxruntime
  NO_DEFAULT_PATH)
if(NOT ORT_INCLUDE_DIR)
  find_path(ORT_INCLUDE_DIR onnxruntime_c_api.h PATH_SUFFIXES onnxruntime)
endif()
if(NOT ORT_INCLUDE_DIR)
  message(FATAL_ERROR "onnxruntime_c_api.h not found: run scripts/setup.sh")
endif()

find_package(Qt6 6.4 COMPONENTS Widgets PrintSupport Test QUIET)

if(PDFT_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
  # Debian ships cpp-httplib compiled: link the library and take its feature flags, which
  # change the classes' layout.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
if(PDFT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
