/* Console output, checks and the exception-recording handler shared by the guest tests.
   Functions follow the usual calling convention: s0-s7, sp and fp survive a call. */
#include "guest.inc"

/* Function frame: ra and s0-s3 on the stack. LEAVE returns. */
.macro ENTER
    addiu   $sp, $sp, -20
    sw      $ra, 16($sp)
    sw      $s3, 12($sp)
    sw      $s2, 8($sp)
    sw      $s1, 4($sp)
    sw      $s0, 0($sp)
.endm

.macro LEAVE
    lw      $ra, 16($sp)
    lw      $s3, 12($sp)
    lw      $s2, 8($sp)
    lw      $s1, 4($sp)
    lw      $s0, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 20
.endm

    .text

/* putchar(a0): A(3Ch), the BIOS character output, reached as a tail call. */
    .globl putchar
putchar:
    li      $t2, 0xA0
    jr      $t2
    li      $t1, 0x3C

/* print_text(a0 = zero-terminated text). */
    .globl print_text
print_text:
    ENTER
    move    $s0, $a0
print_text_next:
    lbu     $a0, 0($s0)
    nop
    beq     $a0, $zero, print_text_done
    addiu   $s0, $s0, 1
    jal     putchar
    nop
    b       print_text_next
    nop
print_text_done:
    LEAVE

/* print_hex(a0): eight hexadecimal digits. */
    .globl print_hex
print_hex:
    ENTER
    move    $s0, $a0
    li      $s1, 8
print_hex_digit:
    srl     $a0, $s0, 28
    sltiu   $t0, $a0, 10
    bne     $t0, $zero, print_hex_emit
    addiu   $a0, $a0, '0'
    addiu   $a0, $a0, 'a' - '0' - 10
print_hex_emit:
    jal     putchar
    sll     $s0, $s0, 4
    addiu   $s1, $s1, -1
    bne     $s1, $zero, print_hex_digit
    nop
    LEAVE

/* print_decimal(a0): an unsigned number without leading zeros, by repeated subtraction
   so that the output does not depend on the divider under test. */
print_decimal:
    ENTER
    move    $s0, $a0
    la      $s1, decimal_powers
    move    $s2, $zero                  /* a digit has been printed */
print_decimal_power:
    lw      $t0, 0($s1)
    addiu   $s1, $s1, 4
    beq     $t0, $zero, print_decimal_done
    li      $a0, '0'
print_decimal_subtract:
    sltu    $t1, $s0, $t0
    bne     $t1, $zero, print_decimal_digit
    nop
    subu    $s0, $s0, $t0
    b       print_decimal_subtract
    addiu   $a0, $a0, 1
print_decimal_digit:
    lw      $t2, 0($s1)                 /* 0 after the units */
    li      $t1, '0'
    bne     $a0, $t1, print_decimal_emit
    nop
    bne     $s2, $zero, print_decimal_emit
    nop
    bne     $t2, $zero, print_decimal_power /* a leading zero */
    nop
print_decimal_emit:
    jal     putchar
    li      $s2, 1
    b       print_decimal_power
    nop
print_decimal_done:
    LEAVE

/* check(a0 = name, a1 = expected, a2 = actual, a3 = name suffix or 0): one result line,
   "ok name" or "FAIL name: expected 0x..., actual 0x...", and the tally. */
    .globl check
check:
    ENTER
    move    $s0, $a0
    move    $s1, $a1
    move    $s2, $a2
    bne     $s1, $s2, check_failed
    move    $s3, $a3
    la      $a0, checks_passed
    jal     count_check
    nop
    la      $a0, ok_text
    jal     print_text
    nop
    jal     print_check_name
    nop
    b       check_done
    nop
check_failed:
    la      $a0, checks_failed
    jal     count_check
    nop
    la      $a0, fail_text
    jal     print_text
    nop
    jal     print_check_name
    nop
    la      $a0, expected_text
    jal     print_text
    nop
    jal     print_hex
    move    $a0, $s1
    la      $a0, actual_text
    jal     print_text
    nop
    jal     print_hex
    move    $a0, $s2
check_done:
    la      $a0, newline_text
    jal     print_text
    nop
    LEAVE

/* Adds one to the counter at a0. */
count_check:
    lw      $t0, 0($a0)
    nop
    addiu   $t0, $t0, 1
    jr      $ra
    sw      $t0, 0($a0)

/* The name of the check in s0 and its suffix in s3 (check's registers). */
print_check_name:
    ENTER
    jal     print_text
    move    $a0, $s0
    beq     $s3, $zero, print_check_name_done
    nop
    jal     print_text
    move    $a0, $s3
print_check_name_done:
    LEAVE

/* finish: the closing line, then an idle loop until the runner stops. */
    .globl finish
finish:
    LOAD_WORD $a0, checks_passed
    jal     print_decimal
    nop
    la      $a0, passed_text
    jal     print_text
    nop
    LOAD_WORD $a0, checks_failed
    jal     print_decimal
    nop
    la      $a0, failed_text
    jal     print_text
    nop
idle:
    b       idle
    nop

/* return_to_loader(a0 = value): returns from the entry point to whoever called it (Exec)
   with v0 = value and the sp, fp, s0-s7 and ra the entry found. */
    .globl return_to_loader
return_to_loader:
    la      $t9, entry_state
    lw      $sp, ENTRY_SP($t9)
    lw      $fp, ENTRY_FP($t9)
    lw      $ra, ENTRY_RA($t9)
    lw      $s0, ENTRY_S0 + 0($t9)
    lw      $s1, ENTRY_S0 + 4($t9)
    lw      $s2, ENTRY_S0 + 8($t9)
    lw      $s3, ENTRY_S0 + 12($t9)
    lw      $s4, ENTRY_S0 + 16($t9)
    lw      $s5, ENTRY_S0 + 20($t9)
    lw      $s6, ENTRY_S0 + 24($t9)
    lw      $s7, ENTRY_S0 + 28($t9)
    jr      $ra
    move    $v0, $a0

/* install_exception_handler(a0 = handler): puts "j handler; nop" at the exception vector
   0x80000080. The handler must share the vector's top four address bits. */
    .globl install_exception_handler
install_exception_handler:
    srl     $t0, $a0, 2
    lui     $t1, 0x03FF
    ori     $t1, $t1, 0xFFFF
    and     $t0, $t0, $t1
    lui     $t1, 0x0800                 /* J */
    or      $t0, $t0, $t1
    lui     $t1, 0x8000
    sw      $t0, 0x80($t1)
    jr      $ra
    sw      $zero, 0x84($t1)

/* record_exception: a handler that keeps CAUSE, EPC, BADVADDR and SR, counts the
   exception, drops software interrupt requests and resumes (with RFE) at the address the
   test stored in exception_resume, which it clears. With no resume address the exception
   was not expected: it is reported as a failure and the program ends. Only k0 and k1
   change, so the test sees every other register as the faulting instruction left it. */
    .globl record_exception
record_exception:
    lui     $k1, %hi(exception_state)
    addiu   $k1, $k1, %lo(exception_state)
    mfc0    $k0, C0_CAUSE
    nop
    sw      $k0, EXCEPTION_CAUSE($k1)
    mfc0    $k0, C0_EPC
    nop
    sw      $k0, EXCEPTION_EPC($k1)
    mfc0    $k0, C0_BADVADDR
    nop
    sw      $k0, EXCEPTION_BADVADDR($k1)
    mfc0    $k0, C0_SR
    nop
    sw      $k0, EXCEPTION_SR($k1)
    lw      $k0, EXCEPTION_COUNT($k1)
    nop
    addiu   $k0, $k0, 1
    sw      $k0, EXCEPTION_COUNT($k1)
    mtc0    $zero, C0_CAUSE
    lw      $k0, EXCEPTION_RESUME($k1)
    nop
    beq     $k0, $zero, unexpected_exception
    nop
    sw      $zero, EXCEPTION_RESUME($k1)
    jr      $k0
    rfe

unexpected_exception:
    la      $a0, checks_failed
    jal     count_check
    nop
    la      $a0, unexpected_text
    jal     print_text
    nop
    lui     $s0, %hi(exception_state)
    addiu   $s0, $s0, %lo(exception_state)
    lw      $a0, EXCEPTION_CAUSE($s0)
    jal     print_hex
    nop
    la      $a0, unexpected_epc_text
    jal     print_text
    nop
    lw      $a0, EXCEPTION_EPC($s0)
    jal     print_hex
    nop
    la      $a0, unexpected_badvaddr_text
    jal     print_text
    nop
    lw      $a0, EXCEPTION_BADVADDR($s0)
    jal     print_hex
    nop
    la      $a0, newline_text
    jal     print_text
    nop
    j       finish
    nop

/* check_exception(a0 = name, a1 = expected CAUSE code and BD bits, a2 = expected EPC):
   exactly one exception since the last call, with that code, BD and EPC. */
    .globl check_exception
check_exception:
    ENTER
    move    $s0, $a0
    move    $s1, $a1
    move    $s2, $a2
    lui     $t9, %hi(exception_state)
    addiu   $t9, $t9, %lo(exception_state)
    lw      $a2, EXCEPTION_COUNT($t9)
    sw      $zero, EXCEPTION_COUNT($t9)
    sw      $zero, EXCEPTION_RESUME($t9)
    li      $a1, 1
    la      $a3, count_suffix
    jal     check
    move    $a0, $s0
    lui     $t9, %hi(exception_state)
    addiu   $t9, $t9, %lo(exception_state)
    lw      $a2, EXCEPTION_CAUSE($t9)
    li      $t0, CAUSE_BD | 0x7C
    and     $a2, $a2, $t0
    move    $a1, $s1
    la      $a3, cause_suffix
    jal     check
    move    $a0, $s0
    lui     $t9, %hi(exception_state)
    addiu   $t9, $t9, %lo(exception_state)
    lw      $a2, EXCEPTION_EPC($t9)
    move    $a1, $s2
    la      $a3, epc_suffix
    jal     check
    move    $a0, $s0
    LEAVE

    .section .rodata
    .balign 4
decimal_powers:
    .word   1000000000, 100000000, 10000000, 1000000, 100000, 10000, 1000, 100, 10, 1, 0
ok_text:
    .asciz  "ok   "
fail_text:
    .asciz  "FAIL "
expected_text:
    .asciz  ": expected 0x"
actual_text:
    .asciz  ", actual 0x"
newline_text:
    .asciz  "\n"
passed_text:
    .asciz  " passed, "
failed_text:
    .asciz  " failed\n"
count_suffix:
    .asciz  " (exceptions taken)"
cause_suffix:
    .asciz  " (CAUSE code and BD)"
epc_suffix:
    .asciz  " (EPC)"
unexpected_text:
    .asciz  "FAIL unexpected exception: cause 0x"
unexpected_epc_text:
    .asciz  ", epc 0x"
unexpected_badvaddr_text:
    .asciz  ", badvaddr 0x"

    .bss
    .balign 4
    .globl checks_passed
checks_passed:
    .space  4
    .globl checks_failed
checks_failed:
    .space  4
    .globl exception_state
exception_state:
    .space  EXCEPTION_STATE_SIZE
