/* The Armv6-M option half-word routine: a vector table at 0x20000000 whose reset vector is the
 * entry 0x200000E5, error end point at 0x20000082, success end point at 0x20000084, the entry at
 * 0x200000E4 and the body behind it; at most 400 bytes. */
MEMORY { RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 400 }
ENTRY(RoutineEntry)
SECTIONS {
  .image 0x20000000 : {
    KEEP(*(.vectors))
    . = 0x82;
    KEEP(*(.error_end))
    . = 0x84;
    KEEP(*(.success_end))
    . = 0xE4;
    KEEP(*(.entry))
    KEEP(*(.body))
    *(.text*) *(.rodata*)
  } > RAM
  /DISCARD/ : { *(.ARM.exidx*) *(.comment) }
}
