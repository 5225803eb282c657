/* Flash loaders. The program copies the file bytes of every loadable segment but the StorageInfo
 * one to RAM base + 4, back to back, whatever their addresses, and zero-fills nothing. So all code
 * and data form one segment linked at RAM base + 4, nothing may live in .bss, and the StorageInfo
 * record has a segment of its own at an address nothing is mapped at. The RAM base is 0x20000000
 * unless the build defines LOADER_RAM_BASE (--defsym) for a device whose RAM starts elsewhere. */
ENTRY(Init)

PHDRS
{
  code PT_LOAD;
  storage PT_LOAD;
}

SECTIONS
{
  .text (DEFINED(LOADER_RAM_BASE) ? LOADER_RAM_BASE : 0x20000000) + 4 :
  {
    KEEP(*(.loader_entry))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    /* The program puts the stack right after the copied bytes, and its data buffer after that. */
    . = ALIGN(8);
  } :code

  .bss (NOLOAD) : { *(.bss .bss.* COMMON) } :code
  ASSERT(SIZEOF(.bss) == 0, "a flash loader may not have .bss: nothing clears it")

  .storage_info 0x0F000000 : { KEEP(*(.storage_info)) } :storage
  ASSERT(SIZEOF(.storage_info) == 200, "a flash loader needs exactly one 200-byte StorageInfo record")

  /DISCARD/ : { *(.ARM.exidx*) *(.ARM.extab*) }
}
