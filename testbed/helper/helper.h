// TBHELP: the resident test helper. The resident half (hooks, script, log)
// and the transient half (command line, config file, install) share one
// image, so a transient copy can hand its parsed script to the resident one.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "console/far.h"
#include "testbed/helper/layout.h"

enum : uint8_t { OpAttach, OpDump, OpClear, OpConfig, OpDetach };

// The caller's registers as the asm entry pushed them (pushal, then the
// segment registers); a handler may change them for the way back.
struct Regs {
    uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
    uint16_t ds, es, fs, gs;
};

// FAIL, SHORTWRITE and TICKSET count every call of fn; CRITERR and BREAK
// only the target's.
enum : uint8_t { RuleFail, RuleShort, RuleTicks, RuleCrit, RuleBreak, RuleRequest };
constexpr uint16_t kAhDefault = 0x100;  // CRITERR without its AH
struct Rule {
    uint8_t fn, kind;
    uint16_t nth, value, count;  // value: FAIL's AX, SHORTWRITE's bytes, CRITERR's DI, TICKSET's low word
    uint16_t ah;                 // CRITERR: AH, or kAhDefault; TICKSET: the high word
    uint8_t times;               // CRITERR: raises in all, Retry answers included
};

enum : uint8_t { ActRename, ActDelete, ActMove };
constexpr uint16_t kActPath = 64;
struct Action {
    uint16_t n;
    uint8_t kind;
    char from[kActPath], to[kActPath];
};

enum : uint8_t { FlagKeys = 1, FlagDos2 = 2, FlagNoLog = 4, FlagClobber = 8, FlagFreeDos = 16, FlagTicks = 32 };
constexpr uint16_t kMaxKeys = 256, kMaxRules = 16, kMaxActions = 8, kPathMax = 80;
constexpr uint16_t kMaxAnswers = 16, kTargetMax = 64;
struct Script {
    uint16_t key_count;
    uint16_t keys[kMaxKeys];
    uint16_t delay_ticks;
    uint8_t flags;
    uint8_t rule_count, action_count;
    Rule rules[kMaxRules];
    Action actions[kMaxActions];
    char dumpto[kPathMax];
    uint8_t log_kb;  // LOGSIZE; 0: the default
    char target[kTargetMax];  // TARGET, upper case; "" for none
    uint8_t answer_count;
    uint8_t answers[kMaxAnswers];  // CRITANSWER
    uint8_t key_ticks;  // KEYTICKS
    uint16_t critbreak;  // CRITBREAK: that call of the own INT 24h handler; 0 for none
    uint8_t msdos;  // MsHoldBreak, MsOpenCheck, MsSdaZero
};

// What MS-DOS does and DOSBox does not: a Break key held by the console
// driver until a console call (HOLDBREAK), Open File refusing a sharing
// field above deny none (OPENCHECK); and a DOS whose 21h/5D06h points at
// no current-PSP word of the running process (SDA ZERO).
enum : uint8_t { MsHoldBreak = 1, MsOpenCheck = 2, MsSdaZero = 4 };

// The log lives in a segment of its own right behind the image, so the
// image may grow without taking its room; its size is fixed at install.
constexpr uint16_t kLogDefault = 12288;
constexpr uint8_t kLogMaxKb = 63;
// What a config file may hold (it is read into the log's place).
constexpr uint16_t kConfigMax = 8192;

extern Script script;
extern uint16_t log_seg, log_size;
extern "C" {
extern uint8_t h_keys_on, h_key_ticks, h_midnight;
extern FarPointer h_prev_int21, h_prev_int16, h_prev_int10, h_prev_int1c, h_indos;
void int21_entry();
void int16_entry();
void int10_entry();
void int1c_entry();
void int23_entry();
void int24_entry();
// AX, DX to the handler that was on INT 21h before; for calls that do not
// return (31h, 4Ch), so they never pass the helper's own hook.
[[noreturn]] void prev21_jump(uint16_t ax, uint16_t dx);
extern char image_end[];
void* memset(void* dst, int v, size_t n);
}

// The key position and the call counters back at the start.
void restart_script();
// Also an empty log: the state right after loading; the script stays.
void reset_state();
// What the asm reads of the script, after it is loaded or replaced.
void take_script_flags();

// One DOS call with near buffers (DS = ES = CS): AX in and out, true when
// the carry is clear.
inline bool dos(uint16_t* ax, uint16_t bx, uint16_t cx, uint16_t dx, uint16_t di = 0) {
    bool cf;
    asm volatile("int $0x21"
                 : "=@ccc"(cf), "+a"(*ax), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(di)
                 :
                 : "memory");
    return !cf;
}
