#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal build, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
(cd build && ctest --output-on-failure -j2)

if [ "${TAVO_SKIP_SANITIZERS:-0}" != "1" ]; then
    if [ ! -f build-asan/build.ninja ]; then
        cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=ON -DTAVO_BUILD_GUI=OFF \
            -DTAVO_BUILD_TOOLS=OFF -DTAVO_BUILD_BENCH=OFF >/dev/null
    fi
    cmake --build build-asan
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2 -L unit)
fi

# The fuzz targets, built with clang and run briefly each (scripts/fuzz.sh; TAVO_FUZZ_SECONDS sets the time per
# target); TAVO_SKIP_FUZZ=1 skips them.
if [ "${TAVO_SKIP_FUZZ:-0}" != "1" ]; then
    ./scripts/fuzz.sh
fi
