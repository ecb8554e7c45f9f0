# Debian's mipsel-linux-gnu toolchain, set up for bare console code: MIPS I, no PIC,
# no abicalls, no small-data section, nothing from the target's Linux libraries.
find_program(QUILLON_MIPS_GCC mipsel-linux-gnu-gcc REQUIRED)
find_program(QUILLON_MIPS_OBJCOPY mipsel-linux-gnu-objcopy REQUIRED)

set(QUILLON_MIPS_FLAGS
    -march=r3000 -mno-abicalls -fno-pic -G0 -msoft-float -ffreestanding -nostdlib
    # A macro expanded into a delay slot or a misplaced instruction is a build error.
    -Wa,--fatal-warnings
    -static -no-pie -Wl,--build-id=none -Wl,--fatal-warnings)
