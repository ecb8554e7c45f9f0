#!/bin/sh
# Builds the desktop program and runs it: ./run.sh path/to/game.cue
set -eu
cd "$(dirname "$0")"
scripts/install-deps.sh cmake ninja-build g++ pkg-config libsdl2-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
cmake --build build --target quillon
exec build/quillon "$@"
