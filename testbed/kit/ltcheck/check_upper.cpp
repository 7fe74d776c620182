#include "testbed/kit/ltcheck/check_upper.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "testbed/kit/ltcheck/facts.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/paths.h"

namespace ltcheck {

uint16_t upper_free;

// LAUNCH.EXE's size as DOS loads it, from its header: the image, its
// minimum allocation and the PSP, in paragraphs; 0 when it cannot be read.
static uint16_t launcher_load_paras() {
    uint16_t h, got;
    static uint16_t hdr[6];
    if (!dos_open(on_drive(path_a, "\\3D\\LAUNCH.EXE"), 0, &h)) return 0;
    bool ok = dos_read(h, sizeof hdr, code_segment(), NEAR(hdr), &got) && got == sizeof hdr && hdr[0] == 0x5A4D;
    dos_close(h);
    if (!ok) return 0;
    uint32_t bytes = (uint32_t)hdr[2] * 512 - (hdr[1] ? 512 - hdr[1] : 0) - (uint32_t)hdr[4] * 16;
    return (uint16_t)((bytes + 15) / 16 + hdr[5] + 0x10);
}

// Where LH put the launcher: its PSP, the parent of the utility and of the
// guest (whose log is written even when the host is lost).
void check_high() {
    uint16_t at = facts.util_parent ? facts.util_parent : facts.guest_parent;
    bool high = at && at >= upper_start();
    begin(high);
    if (!at) {
        put("where LH loaded LAUNCH.EXE is not known (no U.LOG, no G.LOG)");
    } else {
        put("LH loaded LAUNCH.EXE ");
        put(high ? "into upper memory, at " : "low, at ");
        put_hex(at, 4);
        put("h");
        if (!high) {
            put("; ");
            put_dec(upper_free / 64u);
            put(" KB upper memory free");
        }
    }
    finish();
}

bool high_run_possible() {
    upper_free = largest_upper_free();
    uint16_t need = launcher_load_paras();
    if (upper_free && upper_free >= need) return true;
    put("LTEST: ");
    if (!upper_free) {
        put("DOS has no upper memory free (UMBs): no run with LH");
    } else {
        put("the largest free upper memory block, ");
        put_dec(upper_free / 64u);
        put(" KB, cannot hold LAUNCH.EXE: no run with LH");
    }
    show();
    return false;
}

}  // namespace ltcheck
