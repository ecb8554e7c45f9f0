# The desktop program's start-up, end to end: each case runs the program on a disc made
# at test time and checks the exit status and the exact line on standard error. A Windows
# build runs the failure cases through its emulator (Wine); a successful start opens the
# window, which is checked by hand there. A read-only card is left out there as well: Wine
# run by root, as the tests are, opens it for writing.
set(STARTUP_CASES no-arguments missing-cue cue-without-file missing-bin cue-in-current-directory
    no-boot-executable invalid-executable card-wrong-size)
if(NOT WIN32)
    list(APPEND STARTUP_CASES valid-disc card-read-only)
endif()
foreach(case IN LISTS STARTUP_CASES)
    add_test(NAME startup.${case}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/startup_test.sh ${case}
                     $<TARGET_FILE:quillon> $<TARGET_FILE:quillon-mkdisc>
                     ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(startup.${case} PROPERTIES TIMEOUT 120)
endforeach()
