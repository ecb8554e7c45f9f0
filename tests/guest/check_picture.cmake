# Runs a guest program headless and compares the hashes of its displayed picture and of the
# whole VRAM with the stored ones; given AUDIO_HASH, also the hash of all the sound it mixed,
# with the windows of check_sound.cmake. The PNGs (and the WAV) stay next to OUTPUT so that a
# person can look at them when a hash differs.
#
#   cmake -DHEADLESS=... (-DEXE=... | -DDISC=...) -DFRAMES=N -DOUTPUT=path/prefix
#         -DPICTURE_HASH=16hex -DVRAM_HASH=16hex [-DPAD=script] [-DCHECKS=ON]
#         [-DAUDIO_HASH=16hex [-DSOUNDING=first:count;...] [-DSILENT=first:count;...]]
#         -P check_picture.cmake
#
# With CHECKS=ON the program's own closing line "N passed, 0 failed" is required too.

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
require_variables(check_picture.cmake HEADLESS FRAMES OUTPUT PICTURE_HASH VRAM_HASH)
set(screenshot ${OUTPUT}.png)
set(vram ${OUTPUT}-vram.png)
set(command ${HEADLESS} --frames ${FRAMES} --stats --screenshot ${screenshot} --vram ${vram})
if(DEFINED EXE)
    list(APPEND command --exe ${EXE} --tty)
elseif(DEFINED DISC)
    list(APPEND command --disc ${DISC})
else()
    message(FATAL_ERROR "check_picture.cmake: give EXE or DISC")
endif()
if(DEFINED PAD)
    list(APPEND command --pad ${PAD})
endif()
set(wav ${OUTPUT}.wav)
if(DEFINED AUDIO_HASH)
    list(APPEND command --wav ${wav})
endif()

file(REMOVE ${screenshot} ${vram} ${wav})
run_headless_program("${command}")
check_printed_hash(picture ${PICTURE_HASH})
check_printed_hash(vram ${VRAM_HASH})
if(DEFINED AUDIO_HASH)
    check_printed_hash(audio ${AUDIO_HASH})
    check_sound_windows(${wav})
endif()

if(failures)
    set(outputs ${screenshot} ${vram})
    if(DEFINED AUDIO_HASH)
        list(APPEND outputs ${wav})
    endif()
    list(JOIN failures "\n  " text)
    list(JOIN outputs "\n  " files)
    message(FATAL_ERROR "FAILED:\n  ${text}\nLook at the output:\n  ${files}")
endif()
if(DEFINED AUDIO_HASH)
    message("picture, VRAM and sound match")
else()
    message("picture and VRAM match")
endif()
