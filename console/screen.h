// Screen and keyboard: the messages, the disk prompts, the waits, the error
// reports and the fatal stop. Every text is a field of console_state.msg.
#pragma once
#include <stdint.h>

#include "console/inline.h"
#include "console/state.h"

enum class DiskPrompt : uint8_t { FirstSwap, SecondSwap, Program };

uint8_t wait_key();
void wait_enter();
void prompt_disk(DiskPrompt which);
[[noreturn]] void fatal_stop();

#ifndef HOST_BUILD
extern "C" void report_and_wait_text(const char* text);
extern "C" void show_standby_text(const char* text);

// Every caller passes a fixed text: its address is loaded 16-bit inside the
// asm, where g++ would load a constant pointer with a 32-bit move, into AX,
// where the body takes its first argument. calll, as g++'s own calls:
// cmake/near/as makes it callw in a near program.
#define SCREEN_TEXT_CALL(fn, text)                                                      \
    asm volatile("movw %w[t], %%ax\n\tcalll %c[f]" ::[t] "g"(text), [f] "i"(fn) \
                 : "memory", "cc", "eax", "ecx", "edx")

// The message, then "Press [ENTER] to return to Quorel", and the wait for it.
ASM_INLINE void report_and_wait(const char* message) { SCREEN_TEXT_CALL(report_and_wait_text, message); }
// A cleared screen with the message, then "....Please standby".
ASM_INLINE void show_standby(const char* message) { SCREEN_TEXT_CALL(show_standby_text, message); }
#endif
