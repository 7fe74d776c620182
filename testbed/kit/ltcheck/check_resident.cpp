#include "testbed/kit/ltcheck/check_resident.h"

#include <stdint.h>

#include "console/dos.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/mode.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/vectors.h"

namespace ltcheck {

// What a run left behind is put back: the vectors first, right after the
// run (vectors.h), then here the memory blocks.
static uint8_t blocks_left, blocks_freed, blocks_gone;
static Block now[kMaxBlocks];

static void free_left_blocks(bool after_lh) {
    check_mode(after_lh);
    uint8_t n = take_blocks(now), left = 0;
    for (uint8_t i = 0; i < n; ++i) left += !has_block(st.block, st.blocks, now[i]);
    for (uint8_t i = 0; i < n; ++i) {
        const Block& b = now[i];
        if (has_block(st.block, st.blocks, b)) continue;
        ++blocks_left;
        // never DOS's own blocks (owners below 40h) nor a live process's,
        // and nothing when so much looks new that the chain was misread
        bool free_it = b.owner >= 0x40 && !is_ancestor(b.owner) && left <= 8;
        if (free_it && dos_free((uint16_t)(b.seg + 1))) ++blocks_freed;
        put("  block ");
        put_hex(b.seg, 4);
        put(" owner ");
        put_hex(b.owner, 4);
        put(" size ");
        put_hex(b.size, 4);
        put(free_it ? " left by the run: freed" : " left by the run: kept");
        note();
    }
    for (uint8_t i = 0; i < st.blocks; ++i)
        if (!has_block(now, n, st.block[i])) ++blocks_gone;
}

void check_resident() {
    free_left_blocks(kind == Kind::High);
    note_vectors();
    bool ok = !vectors_changed && !blocks_left && !blocks_gone && !mode_changed;
    begin(ok);
    if (ok) {
        put(mode_as_lh ? "LAUNCH.EXE left nothing resident (LH's own mode not counted)"
                       : "LAUNCH.EXE left nothing resident (vectors, memory)");
    } else {
        put("left resident:");
        if (vectors_changed) {
            put(" INT ");
            put_hex(vector_list[0], 2);
            put("h");
            if (vectors_changed > 1) {
                put(" +");
                put_dec(vectors_changed - 1u);
            }
            put(" (put back)");
        }
        if (blocks_left) {
            put(vectors_changed ? "," : "");
            put(" ");
            put_dec(blocks_left);
            put(blocks_left == 1 ? " memory block" : " memory blocks");
            put(blocks_freed == blocks_left ? " (freed)" : " (not all freed)");
        }
        if (blocks_gone) {
            put(vectors_changed || blocks_left ? "," : "");
            put(" ");
            put_dec(blocks_gone);
            put(" changed");
        }
        if (mode_changed) {
            put(vectors_changed || blocks_left || blocks_gone ? "," : "");
            put(" allocation mode (put back)");
        }
    }
    finish();
}

}  // namespace ltcheck
