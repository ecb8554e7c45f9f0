# A cross-built program runs through the emulator given in EMULATOR (empty natively).
list(PREPEND HEADLESS ${EMULATOR})

# Shared by the picture and sound checks: runs the headless command, shows its output whole
# (the program's check lines and any sanitizer report), and starts the list of failures
# with a bad exit status or, when CHECKS is set, a program whose checks did not all pass.
macro(run_headless_program command)
    execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE errors
                    RESULT_VARIABLE status)
    message("${output}${errors}")
    set(failures)
    if(NOT status EQUAL 0)
        list(APPEND failures "quillon-headless exited with ${status}")
    endif()
    if(CHECKS AND NOT output MATCHES "(^|\n)[0-9]+ passed, 0 failed\n")
        list(APPEND failures "the program's checks did not all pass")
    endif()
endmacro()

# Writes the test's disc: `MAKE_DISC DISC PROGRAM`.
function(make_test_disc)
    execute_process(COMMAND ${EMULATOR} ${MAKE_DISC} ${DISC} ${PROGRAM} RESULT_VARIABLE status
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "FAILED: ${MAKE_DISC} exited with ${status}: ${errors}")
    endif()
endfunction()
