// The plain DOS program the swap store is measured against: it writes a
// block to a file on the current drive and reads it back in the same 32 KB
// pieces, with one handle and no check, as any program would.
//   PLAINIO P=hhhh BENCH=n [CLOCK]   block size in paragraphs (hex), rounds;
//                            prints TICKS= (BIOS ticks) and BYTES=; CLOCK
//                            adds CLOCKS= (tb_clock()'s, for the period PC)
#include "console/cpu.h"
#include "testbed/lib/tb.h"

static const char kName[] = "\\3D\\3DSYS\\PLAIN___.VKT";
constexpr uint16_t kPiece = 0x8000;

static uint16_t word_at(uint32_t j) { return (uint16_t)(j * 40503u + (j >> 16) * 12345u + 0x1234); }

static uint32_t bios_ticks() {
    uint32_t t;
    do t = far_read32(0x40, 0x6C);
    while (t != far_read32(0x40, 0x6C));
    return t;
}

// The block in pieces, to the file or from it; false on any short move.
// 32 KB pieces, and the rest in one once less than 64 KB is left: the
// swap store's own cut.
static bool move(uint16_t h, uint16_t seg, uint16_t paras, bool out) {
    for (uint32_t left = (uint32_t)paras << 4; left;) {
        uint16_t n = left >= 0x10000 ? kPiece : (uint16_t)left, moved;
        if (!(out ? dos_write : dos_read)(h, n, seg, 0, &moved) || moved != n) return false;
        left -= n;
        seg = (uint16_t)(seg + kPiece / 16);
    }
    return true;
}

static const char* option(const char* tail, const char* key) {
    for (const char* p = tail; *p; ++p)
        if ((p == tail || p[-1] == ' ') && tb_startswith(p, key)) return p + tb_strlen(key);
    return nullptr;
}

extern "C" uint8_t tb_main(uint16_t) {
    const char* tail = tb_tail();
    const char* v = option(tail, "P=");
    uint16_t paras = v ? (uint16_t)tb_parse_hex(v) : 0x8000, seg;
    v = option(tail, "BENCH=");
    uint32_t rounds = v ? tb_parse_dec(v) : 1;
    if (!paras || !dos_allocate(paras, &seg)) {
        tb_puts("NO MEMORY\r\n");
        return 1;
    }
    uint32_t j = 0;
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2) far_write16((uint16_t)(seg + p), k, word_at(j++));

    bool clock = option(tail, "CLOCK") != nullptr;
    uint32_t c0 = clock ? tb_clock() : 0, t0 = bios_ticks();
    for (uint32_t i = 0; i < rounds; ++i) {
        uint16_t h;
        bool ok = dos_create(kName, &h);
        if (ok) {
            ok = move(h, seg, paras, true);
            dos_close(h);
        }
        if (ok && (ok = dos_open(kName, 2, &h))) {
            ok = move(h, seg, paras, false);
            dos_close(h);
        }
        dos_delete(kName);
        if (!ok) {
            tb_puts("IO FAILED\r\n");
            return 2;
        }
    }
    uint32_t clocks = clock ? tb_clock() - c0 : 0;
    tb_puts("TICKS=");
    tb_hex(bios_ticks() - t0, 8);
    tb_nl();
    if (clock) {
        tb_puts("CLOCKS=");
        tb_dec(clocks);
        tb_nl();
    }
    j = 0;
    bool same = true;
    for (uint16_t p = 0; p < paras && same; ++p)
        for (uint16_t k = 0; k < 16; k += 2) same = same && far_read16((uint16_t)(seg + p), k) == word_at(j++);
    tb_puts(same ? "BYTES=EQUAL\r\n" : "BYTES=DIFFER\r\n");
    return 0;
}
