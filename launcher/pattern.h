#pragma once
#include <stdint.h>

// Block: ASCIIZ strings ended by an empty one (an environment block).
// Name: a single ASCIIZ string.
enum class TextForm : uint8_t { Block, Name };

// Case-insensitive search for `pattern` in the text at seg:off. A match never
// runs across a NUL; nothing past the text's end is read. `position` is the
// match's offset, or `off` when there is none.
#ifdef HOST_BUILD
bool find_pattern(const char* pattern, uint16_t seg, uint16_t off, TextForm form, uint16_t* position);
#else
// The asm takes three arguments, all in registers: the form in the upper
// half of the segment's, the text's offset in *position.
bool find_text(const char* pattern, uint32_t form_seg, uint16_t* position);

[[gnu::always_inline]] inline bool find_pattern(const char* pattern, uint16_t seg, uint16_t off, TextForm form,
                                                uint16_t* position) {
    *position = off;
    return find_text(pattern, (uint32_t)form << 16 | seg, position);
}
#endif
