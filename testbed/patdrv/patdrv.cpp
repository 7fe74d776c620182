// Runs the shipped find_pattern over the table in cases.h, each text in a
// 64 KB segment of 'P's, and prints one line a case:
//   FP <n> HIT=<AL> POS=<position> REGS=KEPT|CHANGED TEXT=KEPT|CHANGED
// REGS says whether EBX, ESI, EBP, the upper half of EDI (DI carries the
// position), DS, ES, GS and ESP came back as the caller had them and the
// direction flag clear; TEXT whether the text and
// the 32 bytes on either side are as they were.
#include "console/cpu.h"
#include "testbed/guest/out.h"
#include "testbed/lib/tb.h"
#include "testbed/patdrv/cases.h"

struct After {
    uint32_t ebx, esi, edi, ebp;
    uint16_t ds, es, gs, flags;
    uint32_t esp_before, esp_after;
};
static_assert(offsetof(After, flags) == 22 && offsetof(After, esp_after) == 28);  // probe.S
extern "C" After pattern_after;
After pattern_after;
extern "C" bool probe(const char* pattern, uint16_t seg, uint16_t off, TextForm form, uint16_t* position);

static uint16_t data_segment() {
    uint16_t ds;
    asm volatile("movw %%ds, %0" : "=r"(ds));
    return ds;
}

static bool regs_kept() {
    const After& a = pattern_after;
    return a.ebx == 0xB2B2B2B2u && a.esi == 0xE5E5E5E5u && a.edi >> 16 == 0xF6F6u && a.ebp == 0x17171717u &&
           a.ds == data_segment() && a.es == 0x2345 && a.gs == 0x4567 && !(a.flags & 0x400) &&
           a.esp_after == a.esp_before;
}

static constexpr uint16_t kMargin = 32;

static bool text_kept(uint16_t seg, const PatternCase& c) {
    for (uint16_t i = 0; i < c.length + 2 * kMargin; ++i) {
        uint16_t off = (uint16_t)(c.at - kMargin + i);
        uint8_t want = i < kMargin || i >= kMargin + c.length ? kPatternPoison : (uint8_t)c.text[i - kMargin];
        if (far_read8(seg, off) != want) return false;
    }
    return true;
}

extern "C" uint8_t tb_main(uint16_t) {
    uint16_t seg;
    if (!dos_allocate(0x1000, &seg)) {
        out("NO MEMORY");
        out_nl();
        out_flush(nullptr);
        return 1;
    }
    uint16_t off = 0;
    do far_write8(seg, off, kPatternPoison);
    while (++off);
    uint8_t n = 0;
    for (const PatternCase& c : kPatternCases) {
        for (uint16_t i = 0; i < c.length; ++i) far_write8(seg, (uint16_t)(c.at + i), (uint8_t)c.text[i]);
        uint16_t pos = 0xBEEF;
        bool hit = probe(c.pattern, seg, c.at, c.form, &pos);
        out("FP ");
        out_dec(n++);
        out(" HIT=");
        out_hex(*(const uint8_t*)&hit, 2);
        out(" POS=");
        out_hex(pos, 4);
        out(regs_kept() ? " REGS=KEPT" : " REGS=CHANGED");
        out(text_kept(seg, c) ? " TEXT=KEPT" : " TEXT=CHANGED");
        out_nl();
        for (uint16_t i = 0; i < c.length; ++i) far_write8(seg, (uint16_t)(c.at + i), kPatternPoison);
    }
    dos_free(seg);
    out("DONE");
    out_nl();
    out_flush(nullptr);
    return 0;
}
