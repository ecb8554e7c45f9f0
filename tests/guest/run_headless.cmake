# Stops the script unless each variable named after it was given with -D.
function(require_variables script)
    foreach(required IN LISTS ARGN)
        if(NOT DEFINED ${required})
            message(FATAL_ERROR "${script}: ${required} is not set")
        endif()
    endforeach()
endfunction()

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

# Adds a failure unless the run printed `KIND_hash: expected`.
macro(check_printed_hash kind expected)
    if(output MATCHES "(^|\n)${kind}_hash: ([0-9a-f]+)\n")
        set(actual ${CMAKE_MATCH_2})
    else()
        set(actual "(none printed)")
    endif()
    if(NOT actual STREQUAL "${expected}")
        list(APPEND failures "${kind}_hash: expected ${expected}, actual ${actual}")
    endif()
endmacro()

# Adds a failure for each window of SOUNDING (first:count, in stereo samples from the start
# of the run) whose samples in the WAV are all zero, and each of SILENT that holds sound.
macro(check_sound_windows wav)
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
    elseif(data_offset GREATER_EQUAL 0)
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
endmacro()
