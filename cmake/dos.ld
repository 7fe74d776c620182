/* One segment: the 0400h-byte stack area is written by mzwrite in front of
   the flat binary, so the image is linked at 0400h. Everything, .bss too,
   goes into one PROGBITS section so the zeros are stored in the file. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(dos_entry)
SECTIONS
{
  . = 0x400;
  .image : {
    KEEP(*(.text.entry))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    __init_start = .;
    KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    __init_end = .;
    *(.bss .bss.* COMMON)
    /* a trailing byte keeps the output PROGBITS even when only .bss is left */
    BYTE(0)
    image_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
ASSERT(__init_end == __init_start, "global constructors cannot run here")
ASSERT(image_end <= 0xFFF0, "image does not fit one segment")
