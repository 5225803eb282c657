/* The Armv7-M option half-word routine: entry at 0x20000080, error end point at 0x200000C8,
 * success end point at 0x200000CC, the body behind them; at most 400 bytes. */
MEMORY { RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 400 }
ENTRY(RoutineEntry)
SECTIONS {
  .image 0x20000000 : {
    . = 0x80;
    KEEP(*(.entry))
    . = 0xC8;
    KEEP(*(.error_end))
    . = 0xCC;
    KEEP(*(.success_end))
    . = 0xD0;
    KEEP(*(.body))
    *(.text*) *(.rodata*)
  } > RAM
  /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
