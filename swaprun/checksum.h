// The swap parts' check: two 32-bit sums over the part's dwords, grown
// piece by piece from {0, 0}. The swap files never carry it.
//
// Each paragraph takes one step (checksum.S spells it out): its four dwords
// are added to or subtracted from the two sums, one sum is taken from the
// other, and each carry or borrow but the last goes into the next
// instruction, so a top bit that falls off one sum comes back at the
// bottom of one. A step keeps a changed dword: any change within one dword
// (a byte, bits, the whole dword) changes the check of its paragraph, and
// a later step brings two different checks together only where a sum is
// at 0 or FFFFFFFFh, as random sums are about once in 2^31
// (checksum_test.cpp shows both).
//
// What it does not see, besides changes of more dwords that cancel out as
// in any sum (an unrelated image passes about once in 2^64):
// - mates: the dword at P+0 weighs as the one at P+24, and P+12 as P+36
//   (P a paragraph). Their lower words exchanged go unseen, and so do their
//   upper words unless a carry changes with them. Within 0.4 instructions
//   a byte there must be mates: a paragraph has time for one instruction
//   that reads a sum, which makes one new weight, two with its sign, for
//   four dwords;
// - rarely, an exchange elsewhere of two upper words that differ by 8000h
//   or C000h with no carry changing: 18 in 920,000 exchanges of words up to
//   600 bytes apart, in zeros, random words and text, as measured.
// The asm takes six instructions a paragraph with its loop: 0.375 per byte
// moved, out and in counted.
#pragma once
#include <stdint.h>

struct SwapCheck {
    uint32_t sum1, sum2;
    bool operator==(const SwapCheck&) const = default;
};

// Adds `paras` paragraphs at seg:0000 (at most FFFh, one piece). The asm
// (swaprun/checksum.S) is called from C++: regparm, C linkage.
extern "C" void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras);
