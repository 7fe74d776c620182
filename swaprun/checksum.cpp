// The host build's twin of swaprun/checksum.S, for the unit tests;
// tests/dosbox/swap_test.cpp compares the two on the same bytes.
#include "swaprun/checksum.h"

#include "console/far.h"

// One paragraph, its words w0..w7 at P+0..P+14; dN is the dword at P+4N,
// uN the one at P+4N-2 (w(2N-1) low, w(2N) high):
//   sum1 += -u0 + d0 + d2;           sum2 += sum1
//   sum1 += -d1 - d3 + u1 + u2;      sum2 += sum1
//   sum1 -= u3
// A call's first u0 has only its high half (its low half is the last word
// of the paragraph before, 0 at a part's start); the low half of the u0
// after a call's last paragraph is taken at its end. No sum2 step comes
// between the two, so pieces add up to the whole.

void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras) {
    if (!paras) return;
    auto w = [seg](uint32_t i) -> uint32_t { return far_read16((uint16_t)(seg + (i >> 3)), (uint16_t)((i & 7) * 2)); };
    auto d = [&w](uint32_t i) { return w(i) | w(i + 1) << 16; };  // the dword from word i
    uint32_t s1 = check.sum1, s2 = check.sum2;
    s1 -= w(0) << 16;
    for (uint32_t i = 0; i < paras * 8u; i += 8) {
        if (i) s1 -= d(i - 1);
        s1 += d(i) + d(i + 4);
        s2 += s1;
        s1 += -d(i + 2) - d(i + 6) + d(i + 1) + d(i + 3);
        s2 += s1;
        s1 -= d(i + 5);
    }
    s1 -= w(paras * 8u - 1);
    check = {s1, s2};
}
