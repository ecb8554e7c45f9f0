# The desktop program's start-up, end to end: each case runs build/quillon on a disc made
# at test time and checks the exit status and the exact line on standard error.
foreach(case no-arguments missing-cue cue-without-file missing-bin no-boot-executable
             invalid-executable valid-disc)
    add_test(NAME startup.${case}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/startup_test.sh ${case}
                     $<TARGET_FILE:quillon> $<TARGET_FILE:quillon-mkdisc>)
    set_tests_properties(startup.${case} PROPERTIES TIMEOUT 120)
endforeach()
