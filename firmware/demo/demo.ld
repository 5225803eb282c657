/* The demo application. Code and constants in flash at 0x08000000 (64 KB, the smallest flash of
 * the devices); data, bss and stack in the first 8 KB at 0x20000000, which every device has (0x450
 * through its DTCM). 0x20000100-0x2000013F is left alone: the counter and command words live
 * there on the devices whose RAM starts at 0x20000000. */
ENTRY(ResetHandler)

MEMORY
{
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 64K
  RAM (rw)   : ORIGIN = 0x20000140, LENGTH = 0x2000 - 0x140
}

SECTIONS
{
  .vectors : { KEEP(*(.vectors)) } > FLASH

  .text :
  {
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .data :
  {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > FLASH
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM

  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
  ASSERT(__stack_top - __bss_end >= 1024, "the demo application leaves less than 1 KB of stack")

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}
