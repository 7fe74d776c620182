/*
 * Compares the allocation mode after a run with the one in the snapshot, logs a difference and
 * restores the old mode. The result is left in two flags, which tell a change that counts from one
 * that LH makes by itself.
 */
#include "testbed/kit/ltcheck/mode.h"

#include "console/dos.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/state.h"

namespace ltcheck {

bool mode_changed, mode_as_lh;
uint8_t lh_leaves[2] = {0xFF, 0xFF};

void put_back_mode() {
    // FFh in the snapshot means DOS refused to tell the value, so it cannot be set back either.
    if (st.umb_link != 0xFF) dos_memory_mode(0x5803, st.umb_link);
    if (st.strategy != 0xFF) dos_memory_mode(0x5801, st.strategy);
}

void put_mode(uint8_t s, uint8_t l) {
    put("strategy ");
    put_hex(s, 2);
    put("h, UMB link ");
    put_hex(l, 2);
    put("h");
}

void check_mode(bool after_lh) {
    uint8_t s = strategy(), l = umb_link();
    if (s == st.strategy && l == st.umb_link) return;
    // Strategy and link must both match what LH left; one alone is a change that counts.
    mode_as_lh = after_lh && s == lh_leaves[0] && l == lh_leaves[1];
    mode_changed = !mode_as_lh;
    put("  allocation ");
    put_mode(s, l);
    put(" (before LTEST: ");
    put_hex(st.strategy, 2);
    put("h, ");
    put_hex(st.umb_link, 2);
    put(mode_as_lh ? "h), as LH of a program that does nothing leaves it: not counted, put back" : "h): put back");
    note();
    put_back_mode();
}

}  // namespace ltcheck
