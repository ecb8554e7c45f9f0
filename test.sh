#!/bin/sh
# Builds everything from scratch and runs every test: the release build, then the unit and
# guest tests again under AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz target
# over its seeds, then the Windows build (mingw-w64) with its guest and start-up tests under
# Wine.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh cmake ninja-build g++ pkg-config libsdl2-dev libgtest-dev \
    libbenchmark-dev gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu python3
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=ON \
    -DQUILLON_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

for corpus in fuzz/corpus/*/; do
    scripts/fuzz.sh "$(basename "$corpus")" 0
done

scripts/build-windows.sh -DQUILLON_TESTS=ON
scripts/test-windows.sh
