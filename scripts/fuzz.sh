#!/bin/sh
# scripts/fuzz.sh NAME SECONDS, from anywhere in the repository.
# Fuzzes the target fuzz/NAME.cpp for SECONDS, starting from its seeds in fuzz/corpus/NAME;
# what it learns stays in build-fuzz/corpus/NAME. SECONDS 0 runs each seed once and stops
# (the regression run of the test command). The targets are built with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/ when needed. A finding (a
# crash, a sanitizer report, an input running over 30 seconds, memory past 4 GiB) is saved
# in build-fuzz/findings/NAME/ and makes the exit status non-zero.
set -eu
cd "$(dirname "$0")/.."
if [ $# -ne 2 ] || [ ! -d "fuzz/corpus/$1" ]; then
    echo "usage: scripts/fuzz.sh NAME SECONDS  (NAME: $(ls fuzz/corpus | tr '\n' ' '))" >&2
    exit 2
fi
name=$1
seconds=$2

scripts/install-deps.sh cmake ninja-build clang-16 libclang-rt-16-dev
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_FUZZ=ON
fi
cmake --build build-fuzz --target "fuzz_$name"

findings=build-fuzz/findings/$name
mkdir -p "$findings" "build-fuzz/corpus/$name"
set -- -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$findings/"
if [ "$seconds" -eq 0 ]; then
    exec "build-fuzz/fuzz/fuzz_$name" "$@" "fuzz/corpus/$name"/* </dev/null
fi
# Inputs grow up to 20,000 bytes: a disc image of several sectors, an executable, a long
# command stream.
exec "build-fuzz/fuzz/fuzz_$name" "$@" -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 \
    "build-fuzz/corpus/$name" "fuzz/corpus/$name" </dev/null
