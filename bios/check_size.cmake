# cmake -DFILE=path -DSIZE=bytes -P check_size.cmake: fails unless FILE is SIZE bytes long.
file(SIZE ${FILE} actual)
if(NOT actual EQUAL SIZE)
    message(FATAL_ERROR "${FILE} is ${actual} bytes, expected ${SIZE}")
endif()
