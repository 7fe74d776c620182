#pragma once
#include <stdint.h>

#include "console/inline.h"

// Block: ASCIIZ strings ended by an empty one (an environment block).
// Name: a single ASCIIZ string.
enum class TextForm : uint8_t { Block, Name };

// Case-insensitive search for `pattern` in the text at seg:off. A match never
// runs across a NUL; nothing past the text's end is read. `position` is the
// match's offset, or `off` when there is none.
#ifdef HOST_BUILD
bool find_pattern(const char* pattern, uint16_t seg, uint16_t off, TextForm form, uint16_t* position);
#else
// The asm (console/pattern.S) takes its registers as they are loaded
// here; the pattern's address is loaded inside, 16 bits.
extern "C" void find_text();
ASM_INLINE bool find_pattern(const char* pattern, uint16_t seg, uint16_t off, TextForm form,
                                                uint16_t* position) {
    bool found;
    uint16_t mask = form == TextForm::Block ? 0xFF : 0;
    asm volatile("movw %w[p], %%ax\n\tcalll find_text"
                 : "=&a"(found), "+D"(off), "+c"(mask)
                 : [p] "g"(pattern), "d"(seg)
                 : "memory", "cc");
    *position = off;
    return found;
}
#endif
