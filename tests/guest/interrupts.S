/* A device interrupt end to end: root counter 0 reaches its target and raises I_STAT
   bit 4; the CPU takes it only while I_MASK bit 4, SR bit 10 (IM) and SR bit 0 (IEc) are
   all set, before the next instruction, and a load still in flight lands first. The
   counters catch up only when a timer register is accessed, so the loops poll one. */
#include "guest.inc"

#define TIMER0_IRQ 0x10
#define TARGET 2000
#define RESET_AT_TARGET_WITH_IRQ 0x18 /* mode bits 3 and 4 */
#define POLL_LIMIT 100000

/* What irq_handler keeps of the last interrupt (irq_state + offset). */
#define IRQ_CAUSE 0
#define IRQ_EPC 4
#define IRQ_ISTAT 8
#define IRQ_S1 12
#define IRQ_COUNT 16

/* Polls timer 0 (s7 = I/O base) until I_STAT bit 4 is set. */
.macro WAIT_FOR_TIMER_REQUEST
    li      $t2, POLL_LIMIT
.Lpoll\@:
    lw      $t0, TIMER_COUNT(0)($s7)
    lw      $t1, I_STAT($s7)
    addiu   $t2, $t2, -1
    andi    $t1, $t1, TIMER0_IRQ
    bne     $t1, $zero, .Lseen\@
    nop
    bne     $t2, $zero, .Lpoll\@
    nop
.Lseen\@:
.endm

/* Counts from 0 again. The mode store first brings the counter up to date under the old
   mode, which may raise a request of its own: that one is dropped. Keep I_MASK bit 4 clear
   around this, or the CPU takes it first. */
.macro RESTART_TIMER0
    li      $t0, RESET_AT_TARGET_WITH_IRQ
    sw      $t0, TIMER_MODE(0)($s7)
    li      $t0, ~TIMER0_IRQ
    sw      $t0, I_STAT($s7)
.endm

    .text
/* Copied to the exception vector. Its first instruction reads s1, so it sees a value
   loaded into s1 right before the interrupt only if entry has already written it. */
irq_vector:
    move    $k0, $s1
    j       irq_handler
    nop
irq_vector_end:

/* Records the interrupt, acknowledges timer 0 (and any software request) and returns to
   EPC. Anything but an interrupt goes to the recording handler, which reports it. */
irq_handler:
    lui     $k1, %hi(irq_state)
    addiu   $k1, $k1, %lo(irq_state)
    sw      $k0, IRQ_S1($k1)
    mfc0    $k0, C0_CAUSE
    nop
    sw      $k0, IRQ_CAUSE($k1)
    andi    $k0, $k0, 0x7C
    bne     $k0, $zero, record_exception
    nop
    mfc0    $k0, C0_EPC
    nop
    sw      $k0, IRQ_EPC($k1)
    lui     $k0, IO_BASE
    lw      $k0, I_STAT($k0)
    nop
    sw      $k0, IRQ_ISTAT($k1)
    lw      $k0, IRQ_COUNT($k1)
    nop
    addiu   $k0, $k0, 1
    sw      $k0, IRQ_COUNT($k1)
    mtc0    $zero, C0_CAUSE
    lui     $k0, IO_BASE
    addiu   $k1, $zero, ~TIMER0_IRQ
    sw      $k1, I_STAT($k0)
    mfc0    $k0, C0_EPC
    nop
    jr      $k0
    rfe

    MAIN_BEGIN
    la      $t0, irq_vector
    la      $t1, irq_vector_end
    lui     $t2, 0x8000
1:  lw      $t3, 0($t0)
    addiu   $t0, $t0, 4
    sw      $t3, 0x80($t2)
    bne     $t0, $t1, 1b
    addiu   $t2, $t2, 4
    lui     $s7, IO_BASE
    la      $s6, irq_state
    li      $t0, 0x40000000             /* interrupts off while setting up */
    mtc0    $t0, C0_SR
    sw      $zero, I_MASK($s7)
    li      $t0, TARGET
    sw      $t0, TIMER_TARGET(0)($s7)

    /* Start right after a vertical blank, so that no frame end (which also brings the
       counters up to date) falls inside the timed parts. */
    sw      $zero, I_STAT($s7)
    li      $t2, 4 * 564480 / 6
1:  lw      $t0, I_STAT($s7)
    addiu   $t2, $t2, -1
    andi    $t0, $t0, 1
    bne     $t0, $zero, 2f
    nop
    bne     $t2, $zero, 1b
    nop
2:  sw      $zero, I_STAT($s7)
    move    $s0, $t0
    CHECK "vertical blank raises I_STAT bit 0", 1, $s0

    /* IEc set but SR bit 10 clear: the request stays pending, CAUSE bit 10 shows it. */
    li      $t0, 0x40000001
    mtc0    $t0, C0_SR
    RESTART_TIMER0
    li      $t0, TIMER0_IRQ
    sw      $t0, I_MASK($s7)
    WAIT_FOR_TIMER_REQUEST
    mfc0    $s0, C0_CAUSE
    lw      $s1, IRQ_COUNT($s6)
    lw      $s2, TIMER_MODE(0)($s7)
    andi    $s0, $s0, 0x400
    andi    $s2, $s2, 0x800
    CHECK "SR bit 10 clear: CAUSE bit 10 shows the request", 0x400, $s0
    CHECK "SR bit 10 clear: no interrupt taken", 0, $s1
    CHECK "timer 0 mode bit 11: target reached", 0x800, $s2

    /* SR bit 10 set but IEc clear: still nothing. */
    li      $t0, 0x40000400
    mtc0    $t0, C0_SR
    nop
    lw      $s0, IRQ_COUNT($s6)
    nop
    CHECK "IEc clear: no interrupt taken", 0, $s0

    /* Setting both lets it in before the next instruction. */
    li      $t0, SR_PROGRAM
    mtc0    $t0, C0_SR
2:  nop
    lw      $s0, IRQ_COUNT($s6)
    lw      $s1, IRQ_EPC($s6)
    lw      $s2, IRQ_CAUSE($s6)
    lw      $s3, IRQ_ISTAT($s6)
    lw      $s4, I_STAT($s7)
    la      $s5, 2b
    li      $t0, CAUSE_BD | 0x47C
    and     $s2, $s2, $t0
    andi    $s3, $s3, TIMER0_IRQ
    andi    $s4, $s4, TIMER0_IRQ
    CHECK "SR bits 0 and 10 set: one interrupt taken", 1, $s0
    CHECK_REG "SR bits 0 and 10 set: EPC on the instruction after the mtc0", $s5, $s1
    CHECK "interrupt: CAUSE code 0, bit 10 set, BD clear", 0x400, $s2
    CHECK "interrupt: I_STAT bit 4 set in the handler", TIMER0_IRQ, $s3
    CHECK "interrupt: the handler's acknowledge clears I_STAT bit 4", 0, $s4

    /* I_MASK bit 4 clear: the request waits in I_STAT until the mask is set. */
    sw      $zero, I_MASK($s7)
    RESTART_TIMER0
    WAIT_FOR_TIMER_REQUEST
    mfc0    $s0, C0_CAUSE
    lw      $s1, IRQ_COUNT($s6)
    andi    $s0, $s0, 0x400
    CHECK "masked: CAUSE bit 10 clear", 0, $s0
    CHECK "masked: no further interrupt taken", 1, $s1
    li      $t0, TIMER0_IRQ
    sw      $t0, I_MASK($s7)
2:  nop
    lw      $s0, IRQ_COUNT($s6)
    lw      $s1, IRQ_EPC($s6)
    la      $s2, 2b
    CHECK "unmasked: the waiting request is taken", 2, $s0
    CHECK_REG "unmasked: EPC on the instruction after the I_MASK store", $s2, $s1

    /* The load of the counter that raises the request is followed at once by the
       interrupt; the handler's first instruction already sees the loaded value (the count
       just past the wrap, below the loop's length) in s1. */
    sw      $zero, I_MASK($s7)
    RESTART_TIMER0
    li      $t0, TIMER0_IRQ
    sw      $t0, I_MASK($s7)
    li      $s3, 2
    li      $s2, POLL_LIMIT
1:  lw      $s1, TIMER_COUNT(0)($s7)
2:  lw      $t0, IRQ_COUNT($s6)
    addiu   $s2, $s2, -1
    beq     $s2, $zero, 3f
    nop
    beq     $t0, $s3, 1b
    nop
3:  lw      $s0, IRQ_EPC($s6)
    lw      $s1, IRQ_S1($s6)
    la      $s4, 2b
    sltiu   $s1, $s1, 16
    CHECK_REG "load then interrupt: EPC after the load", $s4, $s0
    CHECK "load then interrupt: the handler sees the loaded count", 1, $s1

    sw      $zero, I_MASK($s7)
    sw      $zero, TIMER_MODE(0)($s7)
    MAIN_END

    .bss
    .balign 4
irq_state:
    .space  20
