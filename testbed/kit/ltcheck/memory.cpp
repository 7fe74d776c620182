/*
 * Reads DOS's memory chain directly and asks DOS for the allocation mode. A template walks the
 * chain once for each question and hands every block to a lambda, which either collects blocks for
 * a snapshot or looks for the largest free one. The walk links upper memory in first and restores
 * the link at its end, so a callback must not leave the walk by any other way.
 */
#include "testbed/kit/ltcheck/memory.h"

#include "console/dos.h"
#include "console/far.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

// 52h: the first memory control block is the word before the list of lists.
static uint16_t first_mcb() {
    uint16_t es, bx, ax = 0x5200;
    asm volatile("pushw %%es\n\t" INT21 "\n\tmovw %%es, %w0\n\tpopw %%es"
                 : "=r"(es), "=b"(bx), "+a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return far_read16(es, (uint16_t)(bx - 2));
}

uint16_t largest_free() {
    uint16_t ax = 0x4800, bx = 0xFFFF;
    asm volatile(INT21 : "+a"(ax), "+b"(bx)::INT_CLOBBERS, "ecx", "edx");
    return bx;
}

bool is_ancestor(uint16_t psp) {
    // Each PSP names its parent at 16h. The climb ends at a program that is its own parent, as a
    // primary shell is, and after 16 steps in any case.
    for (uint16_t p = tb_psp, n = 0; n < 16; ++n) {
        if (p == psp) return true;
        uint16_t parent = far_read16(p, 0x16);
        if (parent == p || !parent) break;
        p = parent;
    }
    return false;
}

uint8_t umb_link() {
    return dos_memory_mode(0x5802, 0);
}
uint8_t strategy() { return dos_memory_mode(0x5800, 0); }

// Calls fn(mcb, owner, size) for each block of the chain, upper memory
// included where DOS has it (linked for the walk, then as it was).
template <typename F>
static void each_block(F fn) {
    uint8_t was = umb_link();
    // FFh means DOS refused the link call, so there is nothing to switch and nothing to restore.
    if (was != 0xFF) dos_memory_mode(0x5803, 1);
    uint16_t m = first_mcb();
    // A damaged chain could run in a circle; the count ends the walk even then, and a type other
    // than M or Z ends it at once.
    for (uint16_t guard = 0; guard < 4000; ++guard) {
        uint8_t type = far_read8(m, 0);
        if (type != 'M' && type != 'Z') break;
        uint16_t size = far_read16(m, 3);
        fn(m, far_read16(m, 1), size);
        if (type == 'Z') break;
        // A control block takes one paragraph itself: a block of 20h paragraphs at 1000h puts the
        // next control block at 1021h.
        m = (uint16_t)(m + size + 1);
    }
    if (was != 0xFF) dos_memory_mode(0x5803, was);
}

uint8_t take_blocks(Block* out) {
    uint8_t n = 0;
    each_block([&](uint16_t m, uint16_t owner, uint16_t size) {
        // Owner 0 marks a free block. Once kMaxBlocks are stored, further ones are passed over.
        if (owner && owner != tb_psp && n < kMaxBlocks) out[n++] = Block{m, owner, size};
    });
    return n;
}

// A kilobyte is 64 paragraphs: 640 KB gives 40960, segment A000h.
uint16_t upper_start() { return (uint16_t)(far_read16(0x40, 0x13) * 64); }

uint16_t largest_upper_free() {
    uint16_t top = upper_start(), best = 0;
    if (umb_link() == 0xFF) return 0;
    each_block([&](uint16_t m, uint16_t owner, uint16_t size) {
        if (!owner && m >= top && size > best) best = size;
    });
    return best;
}

bool has_block(const Block* list, uint8_t n, const Block& b) {
    // All three fields must agree, so a block that was resized or changed its owner counts as a
    // different one.
    for (uint8_t i = 0; i < n; ++i)
        if (list[i].seg == b.seg && list[i].owner == b.owner && list[i].size == b.size) return true;
    return false;
}

}  // namespace ltcheck
