#!/bin/sh
# Builds the Windows programs on Debian: build-windows/quillon.exe and
# build-windows/quillon-headless.exe (64-bit, statically linked: they need only Windows' own
# DLLs). Extra arguments go to CMake's configure step, e.g. -DQUILLON_TESTS=ON.
#
# SDL2 for Windows is not packaged by Debian: it is built here from Debian's own source
# package (libsdl2) with the same mingw-w64 toolchain, as a static library, once per build
# directory.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh cmake ninja-build g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix dpkg-dev wine64 gcc-mipsel-linux-gnu \
    binutils-mipsel-linux-gnu python3
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
build=$PWD/build-windows
sdl_prefix=$build/sdl2

if [ ! -f "$sdl_prefix/lib/libSDL2.a" ]; then
    sources=/etc/apt/sources.list.d/quillon-debian-src.sources
    if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources; then
        cat >"$sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
        apt-get update -q
    fi
    work=$build/sdl2-source
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get source -q libsdl2)
    cmake -S "$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*')" \
        -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DCMAKE_INSTALL_PREFIX="$sdl_prefix"
    cmake --build "$work/build"
    cmake --install "$work/build"
    rm -rf "$work"
fi

# The build runs some of the Windows tools it makes (the guest programs' packer, the disc
# makers) under Wine, in a quiet Wine prefix kept with the build.
export WINEPREFIX="${WINEPREFIX:-$build/wine}" WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" "$@"
cmake --build "$build"
