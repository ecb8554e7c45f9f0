# Runs a guest program headless and checks its console text: the closing line
# "N passed, 0 failed", and every line of the EXPECTED file, whole and in that order
# (other lines may come between them).
#
#   cmake -DHEADLESS=... -DEXE=... -DFRAMES=N -DEXPECTED=lines.txt -P check_output.cmake

set(CHECKS ON)
include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
require_variables(check_output.cmake HEADLESS EXE FRAMES EXPECTED)
run_headless_program("${HEADLESS};--exe;${EXE};--tty;--frames;${FRAMES}")

file(STRINGS ${EXPECTED} expected_lines)
set(rest "\n${output}")
foreach(line IN LISTS expected_lines)
    string(FIND "${rest}" "\n${line}\n" at)
    if(at EQUAL -1)
        list(APPEND failures "expected the line \"${line}\" (after the lines before it)")
        break()
    endif()
    string(LENGTH "\n${line}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}")
endif()
message("every expected line printed, in order")
