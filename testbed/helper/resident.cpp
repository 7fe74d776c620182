// The resident half of TBHELP: the C++ behind the INT 21h, INT 16h,
// INT 23h and INT 24h entries. Runs on the helper's stack with busy set, so
// its own DOS calls pass the hook untouched.
#include "console/cpu.h"
#include "testbed/helper/helper.h"

extern "C" {
uint8_t h_busy, h_muted, h_keys_on, h_key_ticks, h_midnight;
uint16_t h_caller_ss, h_caller_sp, h_dos2_flags;
FarPointer h_prev_int21, h_prev_int16, h_prev_int10, h_prev_int1c, h_indos, h_dos2_target;
// The target's CS while CLOBBER is on, else 0 (the BIOS entries test it).
uint16_t h_clob_cs;
// The critical error to raise (AH:AL, DI) and the answer; the Ctrl-Break's
// SP and how its handler came back.
uint16_t h_crit_ax, h_crit_di, h_brk_sp;
uint8_t h_crit_answer, h_brk_cf, h_brk_retf, h_req_out, h_req_seen;
// INT 23h is raised from FreeDOS's stub (BREAKFRAME FREEDOS).
uint8_t h_brk_stub;
uint16_t h_req_ax;
void after_entry();
}
Script script;
uint16_t log_seg, log_size;

namespace {

constexpr uint16_t kCarry = 0x0001, kZero = 0x0040;
// A slot's tag: the function, and what to do when it comes back.
constexpr uint16_t kTagShort = 0x100, kTagClobber = 0x200, kTagTargetExec = 0x400;
constexpr uint8_t kSlots = 16;

// A call in DOS whose result is to come: where its frame is, where it
// really returns to, its log line and function.
struct Slot {
    uint16_t ss, sp;
    FarPointer ret;
    uint16_t seq, tag, cx;
};
Slot slots[kSlots];
uint8_t slot_count;
// Room kept free for one line: the longest request line with its result,
// or an ACTION line with two paths.
constexpr uint16_t kLineMax = 180;
constexpr uint16_t kPollLimit = 2000;

uint16_t log_len, dropped;
uint16_t next_seq = 1, cur_seq, open_seq, open_start, suppress_seq;
bool line_on;
// The last line dropped was an EXEC request: a transient TBHELP's own, if
// it attaches next.
bool exec_dropped;

uint16_t key_pos, reads, exhausted_polls, delay_from;
bool delay_armed;

// The target: its CS once learnt; armed between its EXEC and the first call
// after it.
uint16_t target_cs;
bool target_armed;
// A raised INT 23h/24h handler runs: its calls raise nothing.
bool raising;
// The next call is one whose Ctrl-Break was raised already.
bool resumed;
uint8_t brk_fn, crit_fn, crit_times, answer_pos;
uint16_t crit_seq;
// Calls of the helper's own INT 24h handler, for CRITBREAK; the INT 23h
// raised in one of them is out.
uint16_t crit_calls;
bool crit_breaking;
// HOLDBREAK: a Break key the console driver holds for the next console call.
bool held_break;
// SDA ZERO: the swappable data area the helper gives for 21h/5D06h.
uint8_t zero_sda[32];

void put_char(char c) {
    if (line_on && log_len < log_size) far_write8(log_seg, log_len++, (uint8_t)c);
}
void put(const char* s) {
    while (*s) put_char(*s++);
}
void put_hex(uint16_t v, uint8_t digits) {
    while (digits--) {
        uint8_t d = (uint8_t)((v >> (4 * digits)) & 15);
        put_char((char)(d < 10 ? '0' + d : 'A' + d - 10));
    }
}
void put_dec(uint16_t v) {
    char buf[6];
    uint8_t n = 0;
    do buf[n++] = (char)('0' + v % 10);
    while (v /= 10);
    while (n) put_char(buf[--n]);
}
void put_result(uint16_t ax, uint16_t flags) {
    put(" -> AX=");
    put_hex(ax, 4);
    put(flags & kCarry ? " CF=1" : " CF=0");
}

// A line left open waits for its call's result; any other line closes it.
void close_open() {
    if (open_seq) {
        far_write16(log_seg, log_len, 0x0A0D);
        log_len += 2;
        open_seq = 0;
    }
}
bool line_begin() {
    close_open();
    exec_dropped = false;
    if ((uint16_t)(log_size - log_len) < kLineMax) {
        ++dropped;
        line_on = false;
        return false;
    }
    cur_seq = next_seq++;
    if (!next_seq) next_seq = 1;
    open_start = log_len;
    line_on = true;
    return true;
}
void line_end() {
    put("\r\n");
    line_on = false;
}
void line_hold() {
    open_seq = cur_seq;
    line_on = false;
}

uint16_t low16(uint32_t v) { return (uint16_t)v; }
void set_low16(uint32_t* r, uint16_t v) { *r = (*r & 0xFFFF0000u) | v; }

// The flags the caller gets back are those in its interrupt frame.
void frame_flags(uint16_t set, uint16_t clear) {
    uint16_t at = (uint16_t)(h_caller_sp + 4);
    far_write16(h_caller_ss, at, (uint16_t)((far_read16(h_caller_ss, at) | set) & ~clear));
}

bool in_dos() { return far_read8(h_indos.seg, h_indos.off) != 0; }
uint16_t ticks() { return far_read16(0x40, 0x6C); }
void put_ticks() {
    if (script.flags & FlagTicks) {
        put(" T=");
        put_hex(ticks(), 4);
    }
}

uint16_t dump_to(const char* path) {
    uint16_t ax = 0x3C00;
    if (!dos(&ax, 0, 0, NEAR(path))) return ax;
    uint16_t h = ax, err = 0;
    // The trailer goes after the text for the write only: the room for a
    // line is always free at the end of the buffer.
    uint16_t keep = log_len;
    uint16_t was_open = open_seq;
    close_open();
    if (dropped) {
        line_on = true;
        put("DROPPED ");
        put_dec(dropped);
        line_end();
    }
    bool cf;
    ax = 0x4000;
    asm volatile("pushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(cf), "+a"(ax)
                 : "b"(h), "c"(log_len), "d"(0), "S"(log_seg)
                 : "memory");
    if (cf) err = ax;
    else if (ax != log_len) err = 0x27;
    log_len = keep;
    open_seq = was_open;
    ax = 0x3E00;
    dos(&ax, h, 0, 0);
    return err;
}

char drive_of(const char* p) {
    if (p[0] && p[1] == ':') return (char)(p[0] & 0xDF);
    uint16_t ax = 0x1900;
    dos(&ax, 0, 0, 0);
    return (char)('A' + (uint8_t)ax);
}

uint16_t rename(const char* from, const char* to) {
    uint16_t ax = 0x5600;
    return dos(&ax, 0, 0, NEAR(from), NEAR(to)) ? 0 : ax;
}
uint16_t remove(const char* path) {
    uint16_t ax = 0x4100;
    return dos(&ax, 0, 0, NEAR(path)) ? 0 : ax;
}

uint16_t copy(const char* from, const char* to) {
    uint16_t ax = 0x3D00;
    if (!dos(&ax, 0, 0, NEAR(from))) return ax;
    uint16_t src = ax;
    ax = 0x3C00;
    if (!dos(&ax, 0, 0, NEAR(to))) {
        uint16_t err = ax;
        ax = 0x3E00;
        dos(&ax, src, 0, 0);
        return err;
    }
    uint16_t dst = ax, err = 0;
    char buf[256];
    for (;;) {
        ax = 0x3F00;
        if (!dos(&ax, src, sizeof buf, NEAR(buf))) {
            err = ax;
            break;
        }
        uint16_t n = ax;
        if (!n) break;
        ax = 0x4000;
        if (!dos(&ax, dst, n, NEAR(buf))) err = ax;
        else if (ax != n) err = 0x27;
        if (err) break;
    }
    ax = 0x3E00;
    dos(&ax, src, 0, 0);
    ax = 0x3E00;
    dos(&ax, dst, 0, 0);
    return err;
}

uint16_t perform(const Action& a) {
    switch (a.kind) {
    case ActRename: return rename(a.from, a.to);
    case ActDelete: return remove(a.from);
    default:
        if (drive_of(a.from) == drive_of(a.to)) return rename(a.from, a.to);
        if (uint16_t err = copy(a.from, a.to)) return err;
        return remove(a.from);
    }
}

void run_actions(uint16_t n) {
    static const char* const kNames[] = {" RENAME ", " DELETE ", " MOVE "};
    for (uint8_t i = 0; i < script.action_count; ++i) {
        const Action& a = script.actions[i];
        if (a.n != n) continue;
        line_begin();
        put("ACTION ");
        put_dec(n);
        if (in_dos()) {
            put(" SKIPPED INDOS");
        } else {
            put(kNames[a.kind]);
            put(a.from);
            if (a.kind != ActDelete) {
                put(" ");
                put(a.to);
            }
            uint16_t err = perform(a);
            put_result(err, err ? kCarry : 0);
        }
        line_end();
    }
}

// Ends the process that asked for a key the script no longer has.
uint8_t exhausted(Regs* r) {
    line_begin();
    put("KEYS EXHAUSTED");
    line_end();
    if (script.dumpto[0] && !in_dos()) dump_to(script.dumpto);
    exhausted_polls = 0;
    set_low16(&r->eax, 0x4CFF);
    return ACT_JUMP;
}

bool named(uint8_t ah) {
    static const uint8_t kNamed[] = {0x3C, 0x3D, 0x41, 0x4E, 0x5B, 0x6C, 0x3B, 0x4B, 0x43, 0x56};
    for (uint8_t f : kNamed)
        if (f == ah) return true;
    return false;
}

void log_request(const Regs* r, uint8_t ah) {
    put("21 ");
    put_hex(ah, 2);
    put(" AL=");
    put_hex((uint8_t)r->eax, 2);
    put(" BX=");
    put_hex(low16(r->ebx), 4);
    put(" CX=");
    put_hex(low16(r->ecx), 4);
    put(" DX=");
    put_hex(low16(r->edx), 4);
    if (named(ah)) {
        put(" NAME=");
        uint16_t off = low16(ah == 0x6C ? r->esi : r->edx);
        for (uint8_t i = 0; i < 80; ++i) {
            char c = (char)far_read8(r->ds, (uint16_t)(off + i));
            if (!c) break;
            put_char(c);
        }
    }
    put_ticks();
}

// The EXEC that started a transient TBHELP is the line still open when it
// attaches: it is not part of the scenario, nor is its result.
void forget_own_exec() {
    if (exec_dropped) --dropped, exec_dropped = false;
    static const char kExec[] = "21 4B";
    bool exec = open_seq;
    for (uint8_t i = 0; i < 5; ++i) exec = exec && far_read8(log_seg, (uint16_t)(open_start + i)) == kExec[i];
    if (exec) {
        log_len = open_start;
        suppress_seq = open_seq;
        open_seq = 0;
    }
}

uint8_t private_call(Regs* r, uint8_t op) {
    irq_enable();
    uint16_t err = 0;
    switch (op) {
    case OpAttach:
        forget_own_exec();
        h_muted = 1;
        break;
    case OpDetach: h_muted = 0; break;
    case OpDump: {
        char path[kPathMax];
        far_copy_in(path, r->ds, low16(r->edx), kPathMax);
        path[kPathMax - 1] = 0;
        err = dump_to(path);
        break;
    }
    case OpConfig:
        far_copy_in(&script, r->ds, low16(r->edx), sizeof script);
        take_script_flags();
        restart_script();
        break;
    case OpClear: reset_state(); break;
    default: err = 1;
    }
    set_low16(&r->eax, err);
    set_low16(&r->ebx, code_segment());
    set_low16(&r->ecx, TBH_REPLY_CX);
    frame_flags(err ? kCarry : 0, err ? 0 : kCarry);
    return ACT_IRET;
}

uint8_t dos2_return(uint16_t flags) {
    h_dos2_target = far_read_pointer(h_caller_ss, h_caller_sp);
    h_dos2_flags = flags;
    return ACT_DOS2;
}

uint16_t caller_cs() { return far_read16(h_caller_ss, (uint16_t)(h_caller_sp + 2)); }

void set_target(uint16_t cs) {
    target_cs = cs;
    h_clob_cs = (script.flags & FlagClobber) ? cs : 0;
}

char upper(uint8_t c) { return (char)(c >= 'a' && c <= 'z' ? c - 32 : c); }

// An EXEC of the target: the program's name ends in TARGET's, right after
// a path separator or nothing.
bool target_exec(const Regs* r) {
    const char* t = script.target;
    if (!*t) return false;
    uint16_t off = low16(r->edx), n = 0, tn = 0;
    while (n < 128 && far_read8(r->ds, (uint16_t)(off + n))) ++n;
    while (t[tn]) ++tn;
    if (n < tn) return false;
    uint16_t at = (uint16_t)(off + n - tn);
    for (uint16_t i = 0; i < tn; ++i)
        if (upper(far_read8(r->ds, (uint16_t)(at + i))) != t[i]) return false;
    if (n == tn) return true;
    char c = (char)far_read8(r->ds, (uint16_t)(at - 1));
    return c == '\\' || c == '/' || c == ':';
}

// The drive a critical error of this call is on: the path's, else the
// current one.
uint8_t call_drive(const Regs* r, uint8_t ah) {
    if (named(ah)) {
        uint16_t off = low16(ah == 0x6C ? r->esi : r->edx);
        if (far_read8(r->ds, (uint16_t)(off + 1)) == ':')
            return (uint8_t)(upper(far_read8(r->ds, off)) - 'A');
    }
    uint16_t ax = 0x1900;
    dos(&ax, 0, 0, 0);
    return (uint8_t)ax;
}

// Functions whose critical errors DOS reports as writes (AH bit 0).
bool writes(uint8_t ah) {
    static const uint8_t kWrites[] = {0x13, 0x15, 0x16, 0x17, 0x22, 0x28, 0x39, 0x3A,
                                      0x3C, 0x40, 0x41, 0x56, 0x5B, 0x68, 0x6A};
    for (uint8_t f : kWrites)
        if (f == ah) return true;
    return false;
}

uint8_t raise_crit() {
    line_begin();
    put("CRIT ");
    put_hex(crit_fn, 2);
    put(" AH=");
    put_hex(h_crit_ax >> 8, 2);
    put(" AL=");
    put_hex((uint8_t)h_crit_ax, 2);
    put(" DI=");
    put_hex(h_crit_di, 4);
    line_end();
    raising = true;
    return ACT_CRIT;
}

// On to DOS. A call that comes back does so through after_entry, its real
// return address kept in a slot with its log line (the one being written,
// else seq).
uint8_t pass_on(Regs* r, uint16_t seq, bool shorting = false, uint16_t short_bytes = 0) {
    uint16_t ax = low16(r->eax), cx = low16(r->ecx);
    uint8_t ah = (uint8_t)(ax >> 8);
    uint16_t tag = (uint16_t)(ah | (shorting ? kTagShort : 0));
    if (ax == 0x4B00 && target_exec(r)) target_armed = true, tag |= kTagTargetExec;
    // No result for calls that do not come back, nor for Load without
    // Execute: DOS makes its return address the child's terminate address,
    // which must not lead into the helper. Calls nest, so the slots are a
    // stack; a full one (never seen) just loses the result.
    if (ah == 0x00 || ah == 0x31 || ah == 0x4C || ax == 0x4B01 || slot_count == kSlots) {
        if (line_on) line_end();
        return ACT_JUMP;
    }
    if (h_clob_cs && caller_cs() == h_clob_cs) tag |= kTagClobber;
    if (line_on) {
        line_hold();
        seq = cur_seq;
    }
    slots[slot_count++] = Slot{h_caller_ss, h_caller_sp, far_read_pointer(h_caller_ss, h_caller_sp), seq, tag, cx};
    if (shorting && cx > short_bytes) set_low16(&r->ecx, short_bytes);
    far_write_pointer(h_caller_ss, h_caller_sp, FarPointer{NEAR(&after_entry), code_segment()});
    return ACT_JUMP;
}

// What a careless TSR leaves of the 32-bit registers.
void clobber(Regs* r) {
    uint32_t* const wide[] = {&r->eax, &r->ebx, &r->ecx, &r->edx, &r->esi, &r->edi, &r->ebp};
    for (uint8_t i = 0; i < 7; ++i) *wide[i] = (uint32_t)(TBH_CLOB_HI + i) << 16 | (uint16_t)*wide[i];
    r->fs = TBH_CLOB_FS;
    r->gs = TBH_CLOB_GS;
}

}  // namespace

void restart_script() {
    key_pos = reads = exhausted_polls = 0;
    delay_armed = false;
    for (uint8_t i = 0; i < script.rule_count; ++i) script.rules[i].count = 0;
    answer_pos = 0;
    crit_calls = 0;
    target_armed = raising = resumed = crit_breaking = held_break = false;
    h_brk_stub = (script.flags & FlagFreeDos) != 0;
    set_target(0);
}

void reset_state() {
    log_len = dropped = open_seq = 0;
    line_on = exec_dropped = false;
    restart_script();
}

void hold_break() {
    held_break = true;
    line_begin();
    put("BREAK HELD");
    line_end();
}

void take_script_flags() {
    h_keys_on = script.flags & FlagKeys;
    h_key_ticks = script.key_ticks;
    h_midnight = 0;
    for (uint8_t i = 0; i < script.rule_count; ++i) h_midnight |= script.rules[i].kind == RuleTicks;
}

// TICKSET: the BIOS tick count, as if the clock had got there.
void set_ticks(uint16_t high, uint16_t low) {
    uint16_t f = irq_save();
    far_write16(0x40, 0x6C, low);
    far_write16(0x40, 0x6E, high);
    irq_restore(f);
    line_begin();
    put("TICKSET ");
    put_hex(high, 4);
    put_hex(low, 4);
    line_end();
}

extern "C" uint8_t int21_before(Regs* r) {
    uint16_t ax = low16(r->eax), cx = low16(r->ecx);
    uint8_t ah = (uint8_t)(ax >> 8);
    uint16_t caller_flags = far_read16(h_caller_ss, (uint16_t)(h_caller_sp + 4));
    if (ah == 0xFB && low16(r->ebx) == TBH_SIG_BX && cx == TBH_SIG_CX)
        return private_call(r, (uint8_t)ax);

    if (target_armed) {
        target_armed = false;
        set_target(caller_cs());
        line_begin();
        put("TARGET ");
        put(script.target);
        put(" CS=");
        put_hex(target_cs, 4);
        line_end();
    }
    // A raised handler that ends its program never comes back to say so.
    if (ah == 0x00 || ah == 0x31 || ah == 0x4C) raising = false;
    bool mine = target_cs && caller_cs() == target_cs && !raising;
    // Ctrl-Break comes before the call; once its handler lets the call go
    // on, the call is counted for the other rules (and only for them).
    bool again = resumed;
    resumed = false;
    bool breaking = false, requesting = false;
    for (uint8_t i = 0; i < script.rule_count && mine && !again; ++i) {
        Rule& ru = script.rules[i];
        if (ru.kind == RuleBreak && ru.fn == ah && ++ru.count == ru.nth) breaking = true;
        if (ru.kind == RuleRequest && ru.fn == ah && ++ru.count == ru.nth) requesting = true;
    }
    // MS-DOS's console driver only marks the Break key; DOS takes it at
    // the next console call (01h-0Ch) of whoever makes one, and 0Ch's
    // flush drops it.
    if (breaking && (script.msdos & MsHoldBreak)) {
        breaking = false;
        hold_break();
    }
    if (held_break && !raising && !again && ah >= 0x01 && ah <= 0x0C) {
        held_break = false;
        if (ah == 0x0C) {
            line_begin();
            put("BREAK HELD FLUSHED");
            line_end();
        } else {
            breaking = true;
        }
    }
    if (breaking || requesting) {
        brk_fn = ah;
        raising = true;
        line_begin();
        put(breaking ? "BREAK " : "REQUEST ");
        put_hex(ah, 2);
        line_end();
        return breaking ? ACT_BREAK : ACT_REQUEST;
    }

    bool failing = false, shorting = false;
    const Rule* crit = nullptr;
    uint16_t fail_ax = 0, short_bytes = 0;
    for (uint8_t i = 0; i < script.rule_count; ++i) {
        Rule& ru = script.rules[i];
        if (ru.fn != ah || ru.kind >= RuleBreak || (ru.kind == RuleCrit && !mine)) continue;
        if (++ru.count != ru.nth) continue;
        if (ru.kind == RuleFail) failing = true, fail_ax = ru.value;
        else if (ru.kind == RuleShort) shorting = true, short_bytes = ru.value;
        else if (ru.kind == RuleTicks) set_ticks(ru.ah, ru.value);
        else crit = &ru;
    }
    // MS-DOS's Open File: a sharing field above deny none is an invalid
    // access code.
    if (!failing && (script.msdos & MsOpenCheck) && ah == 0x3D && ((uint8_t)ax & 0x70) > 0x40)
        failing = true, fail_ax = 0x000C;
    if (failing) crit = nullptr;
    shorting = shorting && !failing && !crit;

    bool logging = !(script.flags & FlagNoLog);
    bool logged = logging && line_begin();
    if (logging && !logged && ah == 0x4B) exec_dropped = true;
    if (logged) {
        log_request(r, ah);
        if (shorting) {
            put(" SHORT=");
            put_hex(short_bytes, 4);
        }
    }
    if (failing) {
        put(" FAIL");
        put_result(fail_ax, kCarry);
        line_end();
        set_low16(&r->eax, fail_ax);
        if (ah == 0x4B && (script.flags & FlagDos2)) return dos2_return(caller_flags | kCarry);
        frame_flags(kCarry, 0);
        return ACT_IRET;
    }
    if (ax == 0x5D06 && (script.msdos & MsSdaZero) && !failing) {
        put(" SDA ZERO");
        put_result(ax, 0);
        line_end();
        r->ds = code_segment();
        set_low16(&r->esi, NEAR(zero_sda));
        frame_flags(0, kCarry);
        return ACT_IRET;
    }
    if (crit) {
        crit_fn = ah;
        uint8_t bits = crit->ah != kAhDefault ? (uint8_t)crit->ah : (uint8_t)(0x38 | writes(ah));
        h_crit_ax = (uint16_t)(bits << 8 | call_drive(r, ah));
        h_crit_di = crit->value;
        crit_times = crit->times;
        crit_seq = 0;
        if (logged) {
            line_hold();
            crit_seq = cur_seq;
        }
        return raise_crit();
    }
    return pass_on(r, 0, shorting, short_bytes);
}

// The INT 24h raised for the call came back with AL; DOS 3.1 and later
// act on it so, an answer the bits do not allow converted first.
extern "C" uint8_t crit_after(Regs* r) {
    static const char* const kOutcome[] = {" IGNORE", " RETRY", " ABORT", " FAIL"};
    raising = false;
    uint8_t bits = (uint8_t)(h_crit_ax >> 8), al = h_crit_answer;
    uint8_t act = al > 3 ? 3 : al;
    if ((act == 0 && !(bits & 0x20)) || (act == 1 && !(bits & 0x10))) act = 3;
    if (act == 3 && !(bits & 0x08)) act = 2;
    line_begin();
    put("CRIT ");
    put_hex(crit_fn, 2);
    put(" AL=");
    put_hex(al, 2);
    put(kOutcome[act]);
    if (act == 0 || act == 3) {
        if (act == 3) set_low16(&r->eax, 0x53);
        // An ignored bad sector counts as moved: a Read or Write reports
        // every byte asked for.
        else if (crit_fn == 0x3F || crit_fn == 0x40) set_low16(&r->eax, low16(r->ecx));
        uint16_t cf = act == 3 ? kCarry : 0;
        put_result(low16(r->eax), cf);
        line_end();
        frame_flags(cf, kCarry & ~cf);
        return ACT_IRET;
    }
    line_end();
    if (act == 2) {
        set_low16(&r->eax, 0x4C02);
        return ACT_JUMP;
    }
    if (--crit_times) return raise_crit();
    return pass_on(r, crit_seq);
}

// The INT 23h raised before the call came back: by IRET, or by RETF with
// the carry saying abort or go on.
uint8_t crit_answer(Regs* r);

// The INT 23h raised before the call (or in the helper's INT 24h handler)
// came back: by IRET, or by RETF with the carry saying abort or go on.
// Abort ends the current process; otherwise the call goes on, or the
// question is answered.
extern "C" uint8_t break_after(Regs* r) {
    bool abort = h_brk_retf && h_brk_cf, crit = crit_breaking;
    crit_breaking = false;
    raising = raising && crit && !abort;
    line_begin();
    if (crit) {
        put("24 BREAK");
    } else {
        put("BREAK ");
        put_hex(brk_fn, 2);
    }
    put(!h_brk_retf ? " -> IRET" : abort ? " -> RETF CF=1 ABORT" : " -> RETF CF=0");
    line_end();
    if (abort) {
        set_low16(&r->eax, 0x4C01);
        return ACT_JUMP;
    }
    if (crit) {
        h_caller_sp = (uint16_t)(h_caller_sp + 6);  // the key read's frame
        return crit_answer(r);
    }
    resumed = true;
    return int21_before(r);
}

// The run request raised before the call came back: PASSED when the
// helper's own INT 16h hook saw it, so the program passed it on.
extern "C" uint8_t request_after(Regs* r) {
    raising = false;
    line_begin();
    put("REQUEST ");
    put_hex(brk_fn, 2);
    put(" -> AX=");
    put_hex(h_req_ax, 4);
    put(h_req_seen ? " PASSED" : " ANSWERED");
    line_end();
    h_req_seen = 0;
    resumed = true;
    return int21_before(r);
}

// The helper's INT 24h handler: the script's answers, the last one again
// once they are used up, Fail without any. With CRITBREAK its question
// meets a ^C first.
extern "C" uint8_t crit_service(Regs* r) {
    if (++crit_calls == script.critbreak) {
        crit_breaking = true;
        line_begin();
        put("24 BREAK");
        line_end();
        return ACT_CRITBREAK;
    }
    return crit_answer(r);
}

uint8_t crit_answer(Regs* r) {
    uint8_t n = script.answer_count, answer = 3;
    if (n) {
        answer = script.answers[answer_pos];
        if (answer_pos + 1 < n) ++answer_pos;
    }
    line_begin();
    put("24 AH=");
    put_hex((uint8_t)(r->eax >> 8), 2);
    put(" AL=");
    put_hex((uint8_t)r->eax, 2);
    put(" DI=");
    put_hex(low16(r->edi), 4);
    put(" CS=");
    put_hex(far_read16(h_caller_ss, (uint16_t)(h_caller_sp + 26)), 4);
    put(" -> AL=");
    put_hex(answer, 2);
    line_end();
    r->eax = (r->eax & ~0xFFu) | answer;
    return ACT_IRET;
}

// The helper's INT 23h handler: DOS's default for a program, abort. The
// interrupted call's CS lies where the configured DOS leaves it.
extern "C" uint8_t break_service(Regs*) {
    line_begin();
    put("23 CS=");
    put_hex(far_read16(h_caller_ss, (uint16_t)(h_caller_sp + (h_brk_stub ? 16 : 8))), 4);
    put(" -> RETF CF=1");
    line_end();
    return ACT_RETF_CF;
}

// SS:SP is the caller's with DOS's flags pushed where its frame's flags
// were. The slot of this call is the newest one for that frame; any newer
// ones belong to calls that never came back (their process was ended).
extern "C" uint8_t int21_after(Regs* r) {
    uint16_t ss = h_caller_ss, frame = (uint16_t)(h_caller_sp - 4);
    uint16_t flags = far_read16(ss, h_caller_sp);
    uint8_t i = slot_count;
    while (i && (slots[i - 1].ss != ss || slots[i - 1].sp != frame)) --i;
    if (!i) {
        line_begin();
        put("21 LOST");
        line_end();
        set_low16(&r->eax, 0x4CFF);
        return ACT_JUMP;
    }
    const Slot sl = slots[i - 1];
    slot_count = (uint8_t)(i - 1);
    h_caller_sp = frame;
    far_write_pointer(ss, frame, sl.ret);
    far_write16(ss, (uint16_t)(frame + 4), flags);
    uint16_t seq = sl.seq, tag = sl.tag;
    // A real short write keeps the count the caller asked for in CX.
    if (tag & kTagShort) set_low16(&r->ecx, sl.cx);
    uint8_t ah = (uint8_t)tag;
    if (seq && seq == suppress_seq) {
        suppress_seq = 0;
    } else if (seq) {
        bool apart = open_seq != seq;
        if (!apart) {
            open_seq = 0;
            line_on = true;
        } else if (line_begin()) {
            put("  ");
        }
        put_result(low16(r->eax), flags);
        if (apart) {
            put(" (21 ");
            put_hex(ah, 2);
            put(")");
        }
        line_end();
    }
    // The target's program has ended with its EXEC.
    if (tag & kTagTargetExec) {
        target_armed = false;
        set_target(0);
    }
    if (tag & kTagClobber) clobber(r);
    if (ah == 0x4B && (script.flags & FlagDos2)) return dos2_return(flags);
    return ACT_IRET;
}

// Ticks since a low word of the count, over midnight too: the count goes
// from 1800AFh to 0, its low word from 00AFh.
uint16_t ticks_since(uint16_t from) {
    uint16_t d = (uint16_t)(ticks() - from);
    return d >= 0x8000 ? (uint16_t)(d + 0xB0) : d;
}

extern "C" uint8_t key_service(Regs* r) {
    irq_enable();
    uint8_t ah = (uint8_t)(r->eax >> 8);
    bool take = !(ah & 1);
    if (!delay_armed) {
        delay_from = ticks();
        delay_armed = true;
    }
    if (key_pos >= script.key_count) {
        if (take || exhausted_polls >= kPollLimit) return exhausted(r);
        ++exhausted_polls;
        frame_flags(kZero, 0);
        return ACT_IRET;
    }
    while (ticks_since(delay_from) < script.delay_ticks) {
        if (!take) {
            frame_flags(kZero, 0);
            return ACT_IRET;
        }
    }
    uint16_t key = script.keys[key_pos];
    set_low16(&r->eax, key);
    if (!take) {
        frame_flags(0, kZero);
        return ACT_IRET;
    }
    run_actions(++reads);
    line_begin();
    put("16 ");
    put_hex(ah, 2);
    put(" -> ");
    put_hex(key, 4);
    put_ticks();
    line_end();
    // The BIOS gives the Break key as 0000h.
    if (!key && (script.msdos & MsHoldBreak)) hold_break();
    ++key_pos;
    delay_from = ticks();
    return ACT_IRET;
}
