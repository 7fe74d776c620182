// DOS's chain of memory control blocks, upper memory included, and its
// allocation mode: what a run is held to besides the vectors.
#pragma once
#include <stdint.h>

namespace ltcheck {

struct Block {
    uint16_t seg, owner, size;
};
constexpr uint8_t kMaxBlocks = 96;

// 48h with more than there is: the largest free block, in paragraphs.
uint16_t largest_free();

// Whether psp is this program's or that of one of the programs that
// started it: never a block to free.
bool is_ancestor(uint16_t psp);

// 58h/02h and 03h (DOS 5 and later): whether the chain runs on into upper
// memory. A run that changed it would make every upper block look new.
// Both are FFh where DOS refuses the call.
uint8_t umb_link();
uint8_t strategy();  // 58h/00h

// The memory control blocks in use, leaving out this program's own.
uint8_t take_blocks(Block* out);
bool has_block(const Block* list, uint8_t n, const Block& b);

// Where conventional memory ends, from the BIOS's count of kilobytes.
uint16_t upper_start();
// The largest free block of upper memory, in paragraphs: 0 where DOS links
// none.
uint16_t largest_upper_free();

}  // namespace ltcheck
