// Every asm wrapper and helper is always inline: its constants and fixed
// registers reach the asm, and no copy out of line takes its arguments in
// other registers or, past three, from the stack.
#pragma once

#define ASM_INLINE [[gnu::always_inline]] inline
