# Building guest programs: MIPS assembly and C linked at 0x80010000 with our start-up code
# and support library, packed into a PS-X EXE. Used by the guest tests and by the demo.
#
#     quillon_guest_program(NAME [BASE ADDRESS] SOURCE... [HEADERS HEADER...])
#
# builds ${CMAKE_CURRENT_BINARY_DIR}/NAME.exe, linked at ADDRESS if given, and sets
# NAME_EXE to its path; the program is rebuilt when one of its own HEADERS changes. C sources get
# the C support (guest_support.c); a program that draws lists graphics.c among its sources.
include(${CMAKE_CURRENT_LIST_DIR}/../../bios/cross_mips.cmake)

# The packer is a host tool; whichever directory builds a guest program first defines it.
if(NOT TARGET quillon-psexe)
    add_executable(quillon-psexe ${CMAKE_CURRENT_LIST_DIR}/../../tools/psexe/psexe.cpp)
endif()

# What the test scripts get to run quillon-headless: the program and, for a cross build,
# the emulator that runs it (Wine for Windows), which the scripts put in front of it and of
# the disc makers.
set(QUILLON_HEADLESS_ARGS -DHEADLESS=$<TARGET_FILE:quillon-headless>
    -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})

set(QUILLON_GUEST_C_FLAGS -O2 -std=gnu11 -Wall -Wextra -Werror
    # The loops in memset and memcpy must not become calls to themselves.
    -fno-tree-loop-distribute-patterns)

function(quillon_guest_program name)
    cmake_parse_arguments(PARSE_ARGV 1 guest "" "BASE" "HEADERS")
    set(guest_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
    set(sources)
    set(has_c FALSE)
    foreach(source IN LISTS guest_UNPARSED_ARGUMENTS)
        cmake_path(ABSOLUTE_PATH source OUTPUT_VARIABLE source)
        list(APPEND sources ${source})
        if(source MATCHES "\\.c$")
            set(has_c TRUE)
        endif()
    endforeach()
    set(runtime ${guest_dir}/crt0.S ${guest_dir}/guest_lib.S)
    set(flags ${QUILLON_MIPS_FLAGS})
    if(guest_BASE)
        list(APPEND flags -Wl,--defsym=guest_base=${guest_BASE})
    endif()
    if(has_c)
        list(APPEND runtime ${guest_dir}/guest_support.c)
        list(APPEND flags ${QUILLON_GUEST_C_FLAGS})
    endif()
    set(headers ${guest_dir}/guest.inc ${guest_dir}/guest.h ${guest_dir}/graphics.h
        ${guest_dir}/pad_port.h ${guest_dir}/gte.h ${guest_dir}/spu.h ${guest_dir}/cdrom.h ${guest_dir}/kernel.h
        ${guest_dir}/kernel_files.h
        ${guest_dir}/guest.ld ${guest_HEADERS})

    set(elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
    set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe)
    add_custom_command(
        OUTPUT ${elf}
        COMMAND ${QUILLON_MIPS_GCC} ${flags} -I${guest_dir} -T ${guest_dir}/guest.ld
                ${runtime} ${sources} -o ${elf}
        DEPENDS ${runtime} ${sources} ${headers}
        COMMENT "Building guest program ${name}"
        VERBATIM)
    add_custom_command(
        OUTPUT ${exe}
        COMMAND quillon-psexe ${elf} ${exe}
        DEPENDS ${elf} quillon-psexe
        VERBATIM)
    set(${name}_EXE ${exe} PARENT_SCOPE)
endfunction()
