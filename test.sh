#!/bin/sh
# Installs what is missing, builds Sorvane with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test; then builds the threaded
# libraries' tests with ThreadSanitizer and runs those; and last builds the
# fuzz targets with clang and runs each briefly over its seed corpus.
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

JOBS=${SV_JOBS:-$(nproc)}
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# Line tables are all a sanitizer's report needs to name file and line; full
# debug information made the three builds take several gigabytes of disk.
DEBUG_FLAGS="-O2 -g1 -DNDEBUG"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" \
      -DSV_SANITIZE=ON -DSV_WERROR=ON
cmake --build build/test -j "$JOBS"
ctest --test-dir build/test --output-on-failure -j "$JOBS"

if [ "${SV_SKIP_TSAN:-0}" != "1" ]; then
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" \
          -DSV_TSAN=ON -DSV_WERROR=ON -DSV_BENCH=OFF
    cmake --build build/tsan -j "$JOBS" --target threaded_tests
    ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L threaded
fi

if [ "${SV_SKIP_FUZZ:-0}" != "1" ]; then
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$DEBUG_FLAGS" \
          -DSV_FUZZ=ON -DSV_TESTS=OFF -DSV_BENCH=OFF
    cmake --build build/fuzz -j "$JOBS" --target fuzz_targets
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" ./fuzz/run_seeds.sh build/fuzz
fi
