/*
 * Builds the opening detail lines of a log with the put functions and ends each with note(), so
 * they go to the log and not the screen. The facts come from DOS calls for date, time and version,
 * from the BIOS's ROM and data area, and from the shell's memory, reached through the parent field
 * of this program's PSP.
 */
#include "testbed/kit/ltcheck/machine.h"

#include <stdint.h>

#include "console/dos.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

void log_header(const char* mode) {
    uint16_t ax = 0x2A00, cx, dx;
    asm volatile(INT21 : "+a"(ax), "=c"(cx), "=d"(dx)::INT_CLOBBERS);
    put("== LTEST ");
    put_dec(cx);
    put_char('-');
    put_two((uint8_t)(dx >> 8));
    put_char('-');
    put_two((uint8_t)dx);
    ax = 0x2C00;
    asm volatile(INT21 : "+a"(ax), "=c"(cx), "=d"(dx)::INT_CLOBBERS);
    put_char(' ');
    put_two((uint8_t)(cx >> 8));
    put_char(':');
    put_two((uint8_t)cx);
    put(", kit in ");
    put(kit);
    put(", scratch ");
    put_drive();
    put("\\3D");
    if (*mode) {
        put(", disk run ");
        put(mode);
    }
    note();

    uint16_t bx;
    ax = 0x3000;
    asm volatile(INT21 : "+a"(ax), "=b"(bx)::INT_CLOBBERS, "ecx", "edx");
    // DOS answers with the major version in AL and the minor in AH, as a plain number: 3.30 comes
    // back as 1E03h, and 1Eh is 30.
    put("DOS ");
    put_dec((uint8_t)ax);
    put_char('.');
    put_two((uint8_t)(ax >> 8));
    put(" OEM ");
    put_hex(bx >> 8, 2);
    put(", BIOS date ");
    for (uint16_t i = 0; i < 8; ++i) {
        char c = (char)far_read8(0xF000, (uint16_t)(0xFFF5 + i));
        put_char(c >= ' ' && c < 0x7F ? c : '.');
    }
    put(", video mode ");
    put_hex(far_read8(0x40, 0x49), 2);
    put(", ");
    put_dec(far_read16(0x40, 0x4A));
    put(" columns");
    note();

    // The shell's environment: how full it is tells why a SET may fail.
    uint16_t shell = far_read16(tb_psp, 0x16), env = far_read16(shell, 0x2C);
    // The paragraph before a block is its control block, marked M, or Z for the last one; without
    // that mark the size read below would be meaningless.
    if (env && (far_read8((uint16_t)(env - 1), 0) == 'M' || far_read8((uint16_t)(env - 1), 0) == 'Z')) {
        // The size is kept in paragraphs, so 20h of them make 512 bytes. The scan stops at the
        // first of two NULs in a row: "A=1" with its two NULs stops at 3 and is shown as 4 bytes
        // used.
        uint16_t size = (uint16_t)(far_read16((uint16_t)(env - 1), 3) * 16), used = 0;
        while (used + 1u < size && (far_read8(env, used) || far_read8(env, (uint16_t)(used + 1)))) ++used;
        put("shell environment: ");
        put_dec(used + 1u);
        put(" of ");
        put_dec(size);
        put(" bytes used");
        note();
    }
    put("largest free memory block: ");
    put_dec(largest_free() / 64u);
    put(" KB; INT 16h ");
    put_pointer(far_read_pointer(0, 0x16 * 4));
    put(", INT 21h ");
    put_pointer(far_read_pointer(0, 0x21 * 4));
    note();
}

}  // namespace ltcheck
