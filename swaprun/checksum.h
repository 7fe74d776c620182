// The swap parts' check: two 32-bit sums over the part's 16-bit words,
// grown piece by piece from {0, 0}. The swap files never carry it.
//
// Each paragraph is read as eight dwords, four aligned and four that start
// two bytes early, so that every word is once a low half and once a high
// half (a plain sum over dwords weighs upper words only modulo 2^16).
// sum1 adds or subtracts them, sum2 adds sum1 twice a paragraph; which
// read goes with which sign and where the two sum2 steps sit was found by
// trying every choice, so that in a part of up to 512 KB every word has
// its own pair of weights modulo 2^17 (checksum_test.cpp shows it). That
// is what catches two exchanged words: the sums change by the difference
// of the values, which has at most 15 factors of two, times the
// difference of the weights.
//
// What it does not see:
// - in a part over 512 KB (the hard-disk or two-drive file of a block that
//   large), an exchange of two words whose values differ by exactly 8000h
//   and that lie 524,280, 524,284, 524,292 or 524,296 bytes apart: 65,536
//   of the 5.4e10 pairs of a 640 KB part. With each word read once as a
//   low half there are only 2^18 pairs of weights modulo 2^17, one for
//   each word of 512 KB;
// - changes of more words that cancel out, as in any sum; an unrelated
//   image passes about once in 2^64.
// The asm takes twelve instructions a paragraph with its loop: 0.75 per
// byte moved, out and in counted.
#pragma once
#include <stdint.h>

struct SwapCheck {
    uint32_t sum1, sum2;
    bool operator==(const SwapCheck&) const = default;
};

// Adds `paras` paragraphs at seg:0000 (at most FFFh, one piece). The asm
// (swaprun/checksum.S) is called from C++: regparm, C linkage.
extern "C" void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras);
