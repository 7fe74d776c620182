#include "testbed/kit/ltcheck/check_screen.h"

#include "console/far.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

// What the launcher shows, as the screen keeps it after a run.
const char kReturning[] = "Returning to Quorel....Please standby";
const char kSwap1[] = "Please insert disk labeled QRLSWAP1 in drive A:";
const char kSwap2[] = "Please insert disk labeled QRLSWAP2 in drive A:";
const char kInserted[] = "Press [ENTER] when disk is inserted";

char screen[8][81];

void read_screen_row(uint8_t r, char* out) {
    uint16_t seg = far_read8(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
    uint16_t cols = far_read16(0x40, 0x4A);
    uint16_t at = (uint16_t)(far_read16(0x40, 0x4E) + r * cols * 2);
    uint8_t n = 0, last = 0;
    for (uint16_t c = 0; c < cols && n < 80; ++c) {
        uint8_t ch = far_read8(seg, (uint16_t)(at + c * 2));
        out[n++] = ch >= ' ' && ch < 0x7F ? (char)ch : ch ? '.' : ' ';
        if (ch && ch != ' ') last = n;
    }
    out[last] = 0;
}

void check_screen(uint8_t mode) {
    const char* want[6] = {kReturning};
    uint8_t n = 1;
    if (mode == 2) {
        want[n++] = kSwap1;
        want[n++] = kInserted;
        if (two_swap_disks()) {
            want[n++] = kSwap2;
            want[n++] = kInserted;
        }
    }
    uint8_t rows = 8;
    while (rows && !screen[rows - 1][0]) --rows;
    for (uint8_t r = 0; r < rows; ++r) {
        put("  screen| ");
        put(screen[r]);
        note();
    }
    uint8_t bad = 0xFF;
    for (uint8_t r = 0; r < n && bad == 0xFF; ++r)
        if (!tb_streq(screen[r], want[r])) bad = r;
    if (bad == 0xFF && !tb_startswith(screen[n], "HOST ")) bad = n;
    begin(bad == 0xFF);
    if (bad == 0xFF) {
        put("the screen showed the launcher's lines (");
        put_dec(n);
        put(n == 1 ? " line)" : " lines)");
    } else {
        put("screen line ");
        put_dec(bad + 1u);
        put(" is \"");
        put_short(screen[bad], 36);
        put("\"");
        finish();
        put("  expected: ");
        put(bad < n ? want[bad] : "HOST ...");
        note();
        return;
    }
    finish();
}

}  // namespace ltcheck
