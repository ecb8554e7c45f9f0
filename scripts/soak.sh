#!/bin/sh
# scripts/soak.sh MINUTES, from anywhere in the repository.
# Plays the demo disc headless under AddressSanitizer (build-sanitize/) for MINUTES of
# emulated time with a random pad script, samples the runner's resident memory every two
# seconds and reports it at the start, at the end and at its peak. Fails on a sanitizer
# report, a leak at exit, or resident memory that ends more than 4 MiB above where it
# started. SOAK_SEED chooses the pad script (default 1).
set -eu
cd "$(dirname "$0")/.."
if [ $# -ne 1 ] || [ "$1" -le 0 ] 2>/dev/null; then
    echo "usage: scripts/soak.sh MINUTES" >&2
    exit 2
fi
minutes=$1
frames=$((minutes * 60 * 60))

scripts/install-deps.sh cmake ninja-build g++ pkg-config libsdl2-dev gcc-mipsel-linux-gnu \
    binutils-mipsel-linux-gnu
if [ ! -f build-sanitize/build.ninja ]; then
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TESTS=ON \
        -DQUILLON_SANITIZE=ON
fi
cmake --build build-sanitize --target quillon-headless demo_disc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A button set held for 5 to 90 frames at a time: the d-pad, the face and shoulder
# buttons, Start now and then, and nothing.
awk -v frames="$frames" -v seed="${SOAK_SEED:-1}" 'BEGIN {
    srand(seed)
    split("0000 0010 0020 0040 0080 0050 00A0 1000 2000 4000 8000 0400 0800 0008 4010", sets)
    for (frame = 0; frame < frames; frame += 5 + int(rand() * 86))
        printf "%d %s\n", frame, sets[1 + int(rand() * 15)]
}' >"$work/pad.txt"

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build-sanitize/quillon-headless --disc build-sanitize/demo/Quillon.cue --frames "$frames" \
    --pad "$work/pad.txt" --stats >"$work/stats.txt" &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
    sleep 2
    awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null >>"$work/rss.txt" || true
done
status=0
wait "$pid" || status=$?
cat "$work/stats.txt"
if [ "$status" -ne 0 ]; then
    echo "soak: the runner failed (status $status)" >&2
    exit 1
fi
awk -v minutes="$minutes" 'NF {
    if (count == 0) start = $1
    end = $1; if ($1 > peak) peak = $1; count++
} END {
    printf "resident memory over %d emulated minutes: start %d KiB, end %d KiB, peak %d KiB (%d samples)\n",
        minutes, start, end, peak, count
    exit (count > 0 && end - start > 4096) ? 1 : 0
}' "$work/rss.txt"
