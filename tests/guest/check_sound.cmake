# Runs a guest program headless and compares the hash of all the sound it mixed with the
# stored one; optionally requires sound or silence in windows of the output. The WAV stays
# at OUTPUT.wav so that a person can listen to it or measure it when a check fails.
#
#   cmake -DHEADLESS=... (-DEXE=... | -DMAKE_DISC=... -DPROGRAM=... -DDISC=path/name.cue)
#         -DFRAMES=N -DOUTPUT=path/prefix -DAUDIO_HASH=16hex [-DCHECKS=ON]
#         [-DSOUNDING=first:count;...] [-DSILENT=first:count;...] -P check_sound.cmake
#
# Windows count stereo samples from the start of the run. MAKE_DISC is called as
# `MAKE_DISC DISC PROGRAM`. With CHECKS=ON the program's closing line "N passed, 0 failed"
# is required too.

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
require_variables(check_sound.cmake HEADLESS FRAMES OUTPUT AUDIO_HASH)
set(wav ${OUTPUT}.wav)
set(command ${HEADLESS} --frames ${FRAMES} --stats --wav ${wav} --tty)
if(DEFINED EXE)
    list(APPEND command --exe ${EXE})
elseif(DEFINED DISC AND DEFINED MAKE_DISC AND DEFINED PROGRAM)
    make_test_disc()
    list(APPEND command --disc ${DISC})
else()
    message(FATAL_ERROR "check_sound.cmake: give EXE, or MAKE_DISC, PROGRAM and DISC")
endif()

file(REMOVE ${wav})
run_headless_program("${command}")
check_printed_hash(audio ${AUDIO_HASH})
check_sound_windows(${wav})

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}\nListen to or measure:\n  ${wav}")
endif()
message("sound matches")
