#include "testbed/kit/ltcheck/vectors.h"

#include "console/cpu.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/state.h"

namespace ltcheck {

uint8_t vectors_changed, vector_list[8];
static FarPointer vector_was[8];

// 22h-24h are each process's own: DOS sets them for every program.
static bool compared_vector(uint16_t v) { return v < 0x22 || v > 0x24; }

void put_back_vectors() {
    uint16_t f = irq_save();
    for (uint16_t v = 0; v < 256; ++v) {
        FarPointer p = far_read_pointer(0, (uint16_t)(v * 4)), then = st.vectors[v];
        if (!compared_vector(v) || (p.seg == then.seg && p.off == then.off)) continue;
        if (vectors_changed < sizeof vector_list) {
            vector_list[vectors_changed] = (uint8_t)v;
            vector_was[vectors_changed] = p;
        }
        ++vectors_changed;
        far_write_pointer(0, (uint16_t)(v * 4), then);
    }
    irq_restore(f);
}

void note_vectors() {
    for (uint8_t i = 0; i < vectors_changed && i < sizeof vector_list; ++i) {
        put("  INT ");
        put_hex(vector_list[i], 2);
        put("h was ");
        put_pointer(vector_was[i]);
        put(", put back to ");
        put_pointer(st.vectors[vector_list[i]]);
        note();
    }
}

}  // namespace ltcheck
