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
execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                RESULT_VARIABLE status)
# Shown whole, so that the test log has the program's check lines and any sanitizer report.
message("${output}${errors}")

set(failures)
if(NOT status EQUAL 0)
    list(APPEND failures "quillon-headless exited with ${status}")
endif()
if(CHECKS AND NOT output MATCHES "(^|\n)[0-9]+ passed, 0 failed\n")
    list(APPEND failures "the program's checks did not all pass")
endif()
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
