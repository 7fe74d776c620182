// Load and Execute of a child program (console/exec.S). DOS 2.x keeps
// nothing but CS:IP over function 4Bh, so the caller's SS:SP wait in a slot
// the caller names.
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "console/inline.h"

struct [[gnu::packed]] ExecParams {
    uint16_t environment;
    FarPointer tail;
    FarPointer fcb1;
    FarPointer fcb2;
};
static_assert(sizeof(ExecParams) == 14);

struct ExecSlot {
    uint16_t ss, sp;
};

#ifndef HOST_BUILD
// True when the program did not start. The three addresses are loaded
// 16-bit inside, where g++ would load each 32-bit.
ASM_INLINE bool exec_program(const char* path, ExecParams* params, ExecSlot* slot) {
    bool failed;
    asm volatile("movw %w[p], %%ax\n\tmovw %w[x], %%dx\n\tmovw %w[s], %%cx\n\tcalll exec_child"
                 : "=&a"(failed)
                 : [p] "g"(path), [x] "g"(params), [s] "g"(slot)
                 : "memory", "cc", "ecx", "edx");
    return failed;
}
#endif
