# Runs a guest program headless and compares the hashes of its displayed picture and of the
# whole VRAM with the stored ones. The PNGs stay next to OUTPUT so that a person can look at
# them when a hash differs.
#
#   cmake -DHEADLESS=... (-DEXE=... | -DDISC=...) -DFRAMES=N -DOUTPUT=path/prefix
#         -DPICTURE_HASH=16hex -DVRAM_HASH=16hex [-DPAD=script] [-DCHECKS=ON]
#         -P check_picture.cmake
#
# With CHECKS=ON the program's own closing line "N passed, 0 failed" is required too.
foreach(required HEADLESS FRAMES OUTPUT PICTURE_HASH VRAM_HASH)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "check_picture.cmake: ${required} is not set")
    endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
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

file(REMOVE ${screenshot} ${vram})
run_headless_program("${command}")
foreach(kind picture vram)
    string(TOUPPER ${kind} upper)
    if(output MATCHES "(^|\n)${kind}_hash: ([0-9a-f]+)\n")
        set(actual ${CMAKE_MATCH_2})
    else()
        set(actual "(none printed)")
    endif()
    if(NOT actual STREQUAL ${upper}_HASH)
        list(APPEND failures "${kind}_hash: expected ${${upper}_HASH}, actual ${actual}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}\nLook at the pictures:\n  ${screenshot}\n  ${vram}")
endif()
message("picture and VRAM match")
