// The host build's twin of swaprun/checksum.S, for the unit tests;
// tests/dosbox/swap_test.cpp compares the two on the same bytes.
#include "swaprun/checksum.h"

#include "console/far.h"

// One paragraph, its dwords d0..d3 at P+0..P+12, the check (r1, r2) as
// (x, y), b a borrow:
//   y -= d1 (b);  x += d0 + b;  x -= d3 (b);  y += x + b;  x += d2;
//   then (r1, r2) = (y, x)
void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras) {
    uint32_t x = check.sum1, y = check.sum2;
    for (uint16_t p = 0; p < paras; ++p) {
        auto d = [&](uint16_t i) { return far_read32((uint16_t)(seg + p), (uint16_t)(i * 4)); };
        uint32_t b = y < d(1);
        y -= d(1);
        x += d(0) + b;
        b = x < d(3);
        x -= d(3);
        y += x + b;
        x += d(2);
        uint32_t next = y;
        y = x;
        x = next;
    }
    check = {x, y};
}
