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
foreach(required HEADLESS FRAMES OUTPUT AUDIO_HASH)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "check_sound.cmake: ${required} is not set")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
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
if(output MATCHES "(^|\n)audio_hash: ([0-9a-f]+)\n")
    set(actual ${CMAKE_MATCH_2})
else()
    set(actual "(none printed)")
endif()
if(NOT actual STREQUAL AUDIO_HASH)
    list(APPEND failures "audio_hash: expected ${AUDIO_HASH}, actual ${actual}")
endif()

# The sample data starts after the "data" chunk's 8-byte header.
set(data_offset -1)
if(EXISTS ${wav})
    file(READ ${wav} header LIMIT 256 HEX)
    string(FIND "${header}" "64617461" at) # "data"
    if(at GREATER_EQUAL 0)
        math(EXPR data_offset "${at} / 2 + 8")
    endif()
endif()
if(data_offset LESS 0 AND (SOUNDING OR SILENT))
    list(APPEND failures "no sample data found in ${wav}")
else()
    foreach(kind sound silence)
        set(windows ${SILENT})
        if(kind STREQUAL "sound")
            set(windows ${SOUNDING})
        endif()
        foreach(window IN LISTS windows)
            string(REPLACE ":" ";" parts ${window})
            list(GET parts 0 first)
            list(GET parts 1 count)
            math(EXPR offset "${data_offset} + 4 * ${first}")
            math(EXPR bytes "4 * ${count}")
            file(READ ${wav} samples OFFSET ${offset} LIMIT ${bytes} HEX)
            string(LENGTH "${samples}" got)
            math(EXPR got "${got} / 8")
            if(NOT got EQUAL count)
                list(APPEND failures "samples ${window}: only ${got} in the output")
            elseif(kind STREQUAL "sound" AND samples MATCHES "^0*$")
                list(APPEND failures "samples ${window}: silent, expected sound")
            elseif(kind STREQUAL "silence" AND NOT samples MATCHES "^0*$")
                list(APPEND failures "samples ${window}: sound, expected silence")
            endif()
        endforeach()
    endforeach()
endif()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}\nListen to or measure:\n  ${wav}")
endif()
message("sound matches")
