# Runs the kernel_card guest program with a memory card that does not exist yet, which the
# runner then creates freshly formatted, and checks the card the program leaves with
# CHECK_IMAGE (quillon-kernel-card-image).
#
#   cmake -DHEADLESS=... -DEXE=... -DFRAMES=N -DCARD=path -DCHECK_IMAGE=... -P run_card_program.cmake

set(CHECKS ON)
include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
require_variables(run_card_program.cmake HEADLESS EXE FRAMES CARD CHECK_IMAGE)
file(REMOVE ${CARD})
run_headless_program("${HEADLESS};--exe;${EXE};--tty;--frames;${FRAMES};--memory-card;${CARD}")
if(NOT output MATCHES "(^|\n)a card in slot 1\n")
    list(APPEND failures "the program did not find the card")
endif()

execute_process(COMMAND ${EMULATOR} ${CHECK_IMAGE} ${CARD} OUTPUT_VARIABLE image_report
                ERROR_VARIABLE image_errors RESULT_VARIABLE image_status)
message("${image_report}${image_errors}")
if(NOT image_status EQUAL 0)
    list(APPEND failures "the card image is not what the program should have left")
endif()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}")
endif()
