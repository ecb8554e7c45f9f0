/* B(5Bh) ChangeClearPAD, and the block behind it that games patch. Games take the
   function's address from the B table and read, write and call fixed offsets from it that
   match the original kernel's pad code. Here the block is data nothing executes, apart
   from the three small functions games call at their original offsets:
     +0x7A0  SetPadOutput(output1, unused, output2)
     +0x884  set the pad enable flag
     +0x894  clear the pad enable flag
   Patches written elsewhere in the block (up to +0x1988) land harmlessly. */
    .set noreorder
    .text
    .balign 4
    .globl ChangeClearPAD
ChangeClearPAD:
    j       change_clear_pad
    nop

    .org    0x7A0
set_pad_output_entry:                   /* the digital pads here have no actuators */
    jr      $ra
    nop

    .org    0x884
set_pad_enable_entry:
    j       set_pad_enable
    li      $a0, 1

    .org    0x894
clear_pad_enable_entry:
    j       set_pad_enable
    move    $a0, $zero

    .org    0x19A0
