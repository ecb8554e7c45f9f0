#!/bin/sh
# One start-up case of the desktop program:
#     startup_test.sh CASE QUILLON QUILLON_MKDISC [EMULATOR]
# Runs QUILLON without a display or sound device on a disc made for the case and checks
# its exit status and the exact line it writes on standard error. With an EMULATOR (Wine,
# for the Windows build) both programs run through it, and the BIN path the program builds
# from a CUE sheet has the Windows separator.
set -eu
case_name=$1
quillon=$2
mkdisc=$3
emulator=${4:-}
separator=/
[ -z "$emulator" ] || separator='\'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A PS-X EXE header (entry and text at 0x80010000, 4 bytes of text, stack at 0x801FFF00)
# followed by its text: a branch to itself.
write_executable() {
    {
        printf 'PS-X EXE'
        head -c 8 /dev/zero
        printf '\000\000\001\200\000\000\000\000\000\000\001\200\004\000\000\000'
        head -c 16 /dev/zero
        printf '\000\377\037\200\000\000\000\000'
        head -c 1992 /dev/zero
        printf '\377\377\000\020'
    } >"$1"
}

# A disc whose boot executable starts: the failures after it are the memory card's.
write_valid_disc() {
    write_executable "$work/MAIN_000.01"
    $emulator "$mkdisc" "$work/Quillon.cue" "$work/MAIN_000.01"
}

# A card image of the given size, and a copy to prove that a refused card is left alone.
write_card() {
    head -c "$1" /dev/zero | tr '\000' '\245' >"$work/card.mcd"
    cp "$work/card.mcd" "$work/card.before"
}

expected_status=1
runner=
case $case_name in
no-arguments)
    set --
    expected='Uso: Quillon --disc "Quillon.cue"'
    ;;
missing-cue)
    set -- --disc "$work/Quillon.cue"
    expected="Não consegui ler $work/Quillon.cue: FileNotFound"
    ;;
cue-without-file)
    # A folder name outside ASCII: the path reaches the program and the file layer as UTF-8.
    mkdir "$work/Jogos ção 日本"
    printf 'REM no data file\r\n  TRACK 01 MODE2/2352\r\n' >"$work/Jogos ção 日本/Quillon.cue"
    set -- --disc "$work/Jogos ção 日本/Quillon.cue"
    expected="Não consegui ler $work/Jogos ção 日本/Quillon.cue: CueWithoutFile"
    ;;
missing-bin)
    printf 'FILE "Quillon (Track 1).bin" BINARY\r\n' >"$work/Quillon.cue"
    set -- --disc "$work/Quillon.cue"
    expected="Não consegui abrir $work${separator}Quillon (Track 1).bin: FileNotFound"
    ;;
cue-in-current-directory)
    printf 'FILE "Quillon (Track 1).bin" BINARY\r\n' >"$work/Quillon.cue"
    cd "$work"
    set -- --disc Quillon.cue
    expected="Não consegui abrir .${separator}Quillon (Track 1).bin: FileNotFound"
    ;;
no-boot-executable)
    write_executable "$work/MAIN_000.02"
    $emulator "$mkdisc" "$work/Quillon.cue" "$work/MAIN_000.02"
    set -- --disc "$work/Quillon.cue"
    expected='MAIN_000.01 não encontrado: confira o dump (Quillon USA, Redump).'
    ;;
invalid-executable)
    head -c 4096 /dev/zero | tr '\000' 'x' >"$work/MAIN_000.01"
    $emulator "$mkdisc" "$work/Quillon.cue" "$work/MAIN_000.01"
    set -- --disc "$work/Quillon.cue"
    expected='EXE inválido.'
    ;;
card-wrong-size)
    write_valid_disc
    write_card 131071
    set -- --disc "$work/Quillon.cue" --memory-card "$work/card.mcd"
    expected="Não consegui abrir o cartão de memória $work/card.mcd: WrongCardSize"
    ;;
card-read-only)
    write_valid_disc
    write_card 131072
    chmod a-w "$work/card.mcd"
    # Permissions do not stop root: run the program as an ordinary user instead.
    if [ "$(id -u)" -eq 0 ]; then
        chmod a+rx "$work"
        runner='setpriv --reuid=65534 --regid=65534 --clear-groups'
    fi
    set -- --disc "$work/Quillon.cue" --memory-card "$work/card.mcd"
    expected="Não consegui abrir o cartão de memória $work/card.mcd: AccessDenied"
    ;;
valid-disc)
    write_valid_disc
    set -- --disc "$work/Quillon.cue"
    expected=''
    expected_status=0
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

# A start-up that succeeds opens the window and runs until the user quits: after a moment
# of running, a termination request (which SDL turns into a quit event) ends it.
run_quillon() {
    exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        $runner $emulator "$quillon" "$@" 2>"$work/stderr" >/dev/null
}
status=0
if [ "$expected_status" -eq 0 ]; then
    run_quillon "$@" &
    pid=$!
    sleep 2
    if kill -TERM "$pid" 2>/dev/null; then
        wait "$pid" || status=$?
    else
        wait "$pid" || true
        status=99 # ended by itself instead of running until the quit request
    fi
else
    (run_quillon "$@") || status=$?
fi
if [ -n "$expected" ]; then printf '%s\n' "$expected" >"$work/expected"; else : >"$work/expected"; fi

if [ -f "$work/card.before" ] && ! cmp -s "$work/card.before" "$work/card.mcd"; then
    echo "FAIL $case_name: the memory card file changed"
    exit 1
fi
if [ "$status" -ne "$expected_status" ] || ! cmp -s "$work/expected" "$work/stderr"; then
    echo "FAIL $case_name: exit status $status (expected $expected_status)"
    echo "expected stderr:"
    cat "$work/expected"
    echo "actual stderr:"
    cat "$work/stderr"
    exit 1
fi
echo "ok $case_name"
