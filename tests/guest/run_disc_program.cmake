# Runs a guest program from a disc made at test time and checks what it prints: the
# closing line "N passed, 0 failed" and every line that the disc's maker expects (it writes
# them next to the disc as DISC.expected, from the contents it put on the disc).
#
#   cmake -DHEADLESS=... -DMAKE_DISC=... -DPROGRAM=guest.exe -DDISC=path/name.cue -DFRAMES=N
#         -P run_disc_program.cmake
#
# MAKE_DISC is called as `MAKE_DISC DISC PROGRAM`; PROGRAM may be a list, the program that
# runs first and the further executables its disc holds.

include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)
require_variables(run_disc_program.cmake HEADLESS MAKE_DISC PROGRAM DISC FRAMES)
make_test_disc()
cmake_path(REPLACE_EXTENSION DISC .expected OUTPUT_VARIABLE expected_path)
file(STRINGS ${expected_path} expected_lines)

execute_process(COMMAND ${HEADLESS} --disc ${DISC} --tty --frames ${FRAMES}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
# Shown whole, so that the test log has the program's check lines and any sanitizer report.
message("${output}${errors}")

set(failures)
if(NOT status EQUAL 0)
    list(APPEND failures "quillon-headless exited with ${status}")
endif()
if(NOT output MATCHES "(^|\n)[0-9]+ passed, 0 failed\n")
    list(APPEND failures "the program's checks did not all pass")
endif()
foreach(line IN LISTS expected_lines)
    string(FIND "\n${output}" "\n${line}\n" at)
    if(at EQUAL -1)
        list(APPEND failures "expected the line \"${line}\"")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "FAILED:\n  ${text}")
endif()
message("every expected line printed")
