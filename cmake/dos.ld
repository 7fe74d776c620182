/* One segment: the 0400h-byte stack area is written by mzwrite in front of
   the flat binary, so the image is linked at 0400h. Everything, .bss too,
   goes into one PROGBITS section so the zeros are stored in the file.

   A program that defines host_vectors_size (the launcher) keeps at
   host_vectors, the last thing it keeps, that snapshot and then
   swaprun_state_size bytes of swaprun_state: a run writes both before it
   reads them, so the start-up code lies over them: .boot.late (code and
   data used up to the utility's EXEC) and .boot.exec (what that EXEC
   reads), then .boot.early (code that has finished before the resize).
   The resize keeps (L + resident_extra) / 16 + 1 paragraphs, L the offset
   of the last kept byte from 0400h (resident_extra is DOS_RESIZE_EXTRA of
   cmake/dos.cmake, given to the link as a symbol), and DOS writes a
   memory control block right behind them: all but .boot.early must lie
   below it. docs/design.md draws the whole map. */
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
    . = ALIGN(4);
    host_vectors = .;
    *(.boot.late.text)
    *(.boot.late.data)
    boot_late_end = .;
    *(.boot.exec)
    boot_kept_end = .;
    *(.boot.early)
    *(.boot.early.data)
    /* a trailing byte keeps the output PROGBITS even when only .bss is left */
    BYTE(0)
    image_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}
PROVIDE(swaprun_state = host_vectors + (DEFINED(host_vectors_size) ? host_vectors_size : 0));
/* The end of what stays resident: the run state's, or that of the start-up
   code where it is the longer (what the utility's EXEC reads may lie in
   the slack the resize keeps behind); without a snapshot, the whole image.
   Then where DOS writes the memory control block after the resize. */
run_state_end = DEFINED(swaprun_state_size) ? swaprun_state + swaprun_state_size : swaprun_state;
resident_end = DEFINED(host_vectors_size) ? MAX(run_state_end, boot_late_end) : image_end;
block_end = ((resident_end - 0x401 + resident_extra) / 16 + 1) * 16 - 0x100;
ASSERT(__init_end == __init_start, "global constructors cannot run here")
ASSERT(image_end <= 0xFFF0, "image does not fit one segment")
ASSERT(boot_kept_end <= block_end, "start-up code or data used after the resize lies above the kept block")
