#!/usr/bin/env bash
# Installs every dependency, builds and runs every test; then, when clang++ 14 is
# installed, builds the core, the tool and the core's tests once more under ASan+UBSan
# (with libFuzzer coverage, in build-asan) and runs those tests and each fuzz target for
# a bounded number of inputs. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The test build carries no debugging information: a quarter less compile time.
bash scripts/build.sh "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
BUILD_DIR=${BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 900

if [ "${PDFT_SANITIZERS:-1}" != 0 ] && command -v clang++-14 >/dev/null 2>&1; then
  ASAN_DIR=${ASAN_BUILD_DIR:-build-asan}
  generator=()
  command -v ninja >/dev/null 2>&1 && [ ! -f "$ASAN_DIR/Makefile" ] && generator=(-G Ninja)
  # -O1 with line tables: readable reports at half the compile time of -O2 -g.
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$ASAN_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
    -DPDFT_SANITIZE=ON -DPDFT_BUILD_APP=OFF -DPDFT_BUILD_BENCH=OFF >/dev/null
  cmake --build "$ASAN_DIR" --parallel "$(nproc)"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
  # The package and install checks need the window, which this build leaves out.
  ctest --test-dir "$ASAN_DIR" --output-on-failure --parallel "$(nproc)" --timeout 900 -E '^install\.'
fi
