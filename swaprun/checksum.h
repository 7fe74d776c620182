// The swap parts' check: two 32-bit sums over the part's dwords, grown
// piece by piece from {0, 0}. The swap files never carry it.
//
// Each paragraph takes one step (checksum.S spells it out): its four dwords
// are added to or subtracted from the two sums, and the sums are mixed as
// consecutive Fibonacci numbers are, (r1, r2) -> (r1 + r2, r1), so what a
// dword does depends on how far from the part's end it lies. Two borrows a
// paragraph go from one sum into the other (the ADCs): they bring a sum's
// top bit down into the other's bottom, where sums alone would weigh an
// upper word only as 2^16 times its dword and miss a third of the
// exchanges of two upper words that differ by 8000h. A borrow into one sum
// depends only on the other, so a step can be undone (checksum_test.cpp
// does) and each of its dwords follows from the check before and after it:
// a change within one dword, any changed byte or bits among them, is
// always seen.
//
// What it does not see: a step makes one new weight for four dwords, so
// where no borrow changes, dwords weigh the same as their mates 24 bytes
// on: P+4 as P+28, P+8 as P+32. Their lower words exchanged, or what is
// added to one taken from the other, go unseen, and so do their upper words
// when no borrow changes with them. In stretches of zeros (few borrows), a
// lone 1 at P+4 or P+8 weighs as it does at P+32, and a lone upper word of
// 8000h weighs the same every 24 bytes from P+2 or P+10 on. As in any sum,
// changes of more words can cancel out; an unrelated image passes about
// once in 2^64. The asm takes six instructions a paragraph with its loop:
// 0.375 per byte moved, out and in counted (sums in which every dword
// weighs its own need two mixing steps a paragraph: 0.44).
#pragma once
#include <stdint.h>

struct SwapCheck {
    uint32_t sum1, sum2;
    bool operator==(const SwapCheck&) const = default;
};

// Adds `paras` paragraphs at seg:0000 (at most FFFh, one piece). The asm
// (swaprun/checksum.S) is called from C++: regparm, C linkage.
extern "C" void checksum_add(SwapCheck& check, uint16_t seg, uint16_t paras);
