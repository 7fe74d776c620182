#include "launcher/resize.h"

#include "console/sections.h"

// cmake/dos.ld: the end of what stays resident, the run state's or the
// start-up code's where that is longer.
extern "C" char resident_end[];

// DOS_RESIZE_EXTRA: cmake/dos.cmake, which gives the linker script the same.
BOOT_LATE uint16_t resident_paragraphs() {
    uint16_t last = (uint16_t)((uintptr_t)resident_end - 1 - 0x400);
    return (uint16_t)((last + (unsigned)DOS_RESIZE_EXTRA) / 16 + 1);
}
