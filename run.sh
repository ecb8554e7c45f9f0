#!/bin/sh
# Builds the desktop program and runs it: ./run.sh path/to/game.cue
# With no disc it builds and plays our demo disc.
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh cmake ninja-build g++ pkg-config libsdl2-dev \
    gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
# A build directory that the test command configured keeps its settings.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLON_TESTS=OFF >/dev/null
if [ $# -eq 0 ]; then
    cmake --build build --target quillon demo_disc
    exec build/quillon build/demo/Quillon.cue
fi
cmake --build build --target quillon
exec build/quillon "$@"
