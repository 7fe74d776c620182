// The host build's twin of swaprun/checksum.S, for the unit tests;
// tests/dosbox/swap_test.cpp compares the two on the same bytes.
#include "swaprun/checksum.h"

#include "console/far.h"

// One paragraph, its dwords d0..d3 at P+0..P+12, the check (r1, r2) as
// (x, y), c the carry or borrow of the step before:
//   x += d2;  x -= d1 + c;  y -= x + c;  x -= d3 + c;  y += d0 + c;
//   then (r1, r2) = (y, x)
void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras) {
    uint32_t x = check.sum1, y = check.sum2;
    for (uint16_t p = 0; p < paras; ++p) {
        auto d = [&](uint16_t i) -> uint64_t { return far_read32((uint16_t)(seg + p), (uint16_t)(i * 4)); };
        uint64_t t = x + d(2);
        uint32_t c = (uint32_t)(t >> 32);
        x = (uint32_t)t;
        auto subtract = [&c](uint32_t& r, uint64_t v) {
            uint32_t borrow = r < v + c;
            r = (uint32_t)(r - v - c);
            c = borrow;
        };
        subtract(x, d(1));
        subtract(y, x);
        subtract(x, d(3));
        y = (uint32_t)(y + d(0) + c);
        uint32_t next = y;
        y = x;
        x = next;
    }
    check = {x, y};
}
