# Runs memory_card.c on a card file made fresh for the run, then checks the file: one card
# long, and frame 3Fh holding the bytes the program wrote (3 * i + 21h) instead of the
# blank card's copy of the header.
include(${CMAKE_CURRENT_LIST_DIR}/run_headless.cmake)

file(REMOVE ${CARD})
run_headless_program("${HEADLESS};--exe;${EXE};--tty;--frames;4;--memory-card;${CARD}")
file(SIZE ${CARD} size)
if(NOT size EQUAL 131072)
    list(APPEND failures "the card file is ${size} bytes long")
endif()
set(expected)
foreach(i RANGE 127)
    math(EXPR byte "(${i} * 3 + 33) % 256" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${byte}" 2 -1 digits)
    string(LENGTH "${digits}" length)
    if(length EQUAL 1)
        set(digits "0${digits}")
    endif()
    string(APPEND expected ${digits})
endforeach()
file(READ ${CARD} frame OFFSET 8064 LIMIT 128 HEX) # frame 3Fh
if(NOT frame STREQUAL expected)
    list(APPEND failures "frame 3Fh of the file: expected ${expected}, actual ${frame}")
endif()
if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "FAILED:\n${text}")
endif()
