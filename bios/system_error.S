/* The entries that stop the machine, as the original kernel's do: each reports on the
   console what happened and where it was called from, then spins. */
    .set noreorder
    .text

/* Dispatch-table entries of the SystemError class: t1 still holds the function number. */
    .globl system_error
system_error:
    move    $a0, $t1
    j       report_system_error
    move    $a1, $ra
