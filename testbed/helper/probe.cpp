// HPROBE: a test program for the resident helper. Runs the commands of its
// command line in order and reports each; output is collected and written
// at the end (and before an EXEC), so its own writes do not mix with the
// calls under test.
//   K KX        read a key, INT 16h AH=00h / 10h      -> "K 1E61"
//   P PX        peek, AH=01h / 11h                    -> "P 1E61" or "P NONE"
//   L           poll AH=01h until a key waits, read it -> "L 1E61"
//   T           BIOS tick count                       -> "T 1234"
//   G:nn        the segment of vector nn (hex)        -> "G 24=0BB0"
//   Q:key       put a key into the BIOS buffer, AH=05h  -> "Q"
//   I:n         set the InDOS flag (21h/34h) to n     -> "I"
//   O:path      open for reading (closed again)       -> "O AX=0005 CF=0"
//   C:path      create; the handle is kept for W and Z
//   W:n         write n bytes                         -> "W AX=0064 CF=0 CX=0064"
//   Z           close the kept handle
//   D:n         n calls of 21h/19h
//   N           console status, 21h/0Bh               -> "N AL=00"
//   E:prog ...  EXEC prog with the rest as its tail, saving what it needs
//               (tb_exec)                             -> "E RC=00", "END"
//   U:prog ...  the same EXEC trusting DOS to keep the registers
//                                                     -> "U CF=0 CHANGED=SS SP ...", "END"
//   S           run as the child of a U: overwrite the 16 bytes below the
//               parent's pending EXEC frame, as a program reusing its stack
//               while its child runs would                -> "S"
//   R:path      open for reading with marked registers (kept open)
//                                                     -> "R AX=0005 CF=0"
//   H:answers   own INT 24h handler from now on; answers, hex digits, one a
//               call, the last one again when used up   -> "H"
//   B:mode      own INT 23h handler: I IRET, C RETF with CF clear, S RETF
//               with CF set; a second letter F: FreeDOS's stub expected
//               between its frame and the INT 21h frame  -> "B"
//   X           INT 10h/0Fh, 16h/02h and 21h/19h with marked 32-bit
//               registers                  -> "X10 LOW=... HIGH=... FS=..."
// R and W report first what their call raised: for INT 24h the number of
// calls and the last one's AH AL DI, the attribute of the device header at
// BP:SI, and which of the frame's words and saved registers are not the
// caller's; for INT 23h the same for the registers it was entered with,
// and ST when the stub expected is not there.
//   "24 N=1 AH=38 AL=02 DI=0002 ATTR=0000 WRONG="   "23 N=1 WRONG="
#include "testbed/helper/helper.h"
#include "console/cpu.h"
#include "testbed/lib/tb.h"

struct RegSnap {
    uint16_t ss, sp, ds, es, fs, gs;
    uint32_t ebp, esi, edi, ebx, ecx, edx;
};
extern "C" {
RegSnap probe_before, probe_after;
extern uint16_t probe_save_ss;
extern uint32_t probe_save_esp;
uint8_t probe_unsafe_exec(const char* path, void* params);

// probe_exec.S: calls with marked registers and the handlers they meet.
extern uint16_t probe_in[7], probe_out[2], probe_flags;
extern uint8_t probe_carry;
extern uint32_t probe_wide[9];
extern uint16_t p24_regs[4], p24_stack[15], p24_count, p24_nanswers;
extern uint8_t p24_answers[16];
extern uint16_t p23_regs[9], p23_frame[3], p23_count, p23_ret[2], p23_sp, p23_skip;
extern uint8_t p23_mode;
void probe_call();
void probe_ret();
void probe_int24();
void probe_int23();
void probe_wide10();
void probe_wide16();
void probe_wide21();
}

namespace {

char out[2048];
uint16_t out_n;
uint16_t handle;
char fill[1024];

void emit(const char* s) {
    while (*s && out_n < sizeof out) out[out_n++] = *s++;
}
void emit_hex(uint16_t v, uint8_t digits) {
    while (digits--) {
        uint8_t d = (uint8_t)((v >> (4 * digits)) & 15);
        char c[2] = {(char)(d < 10 ? '0' + d : 'A' + d - 10), 0};
        emit(c);
    }
}
void emit_dec(uint16_t v) {
    char buf[6];
    uint8_t n = 5;
    buf[5] = 0;
    do buf[--n] = (char)('0' + v % 10);
    while (v /= 10);
    emit(buf + n);
}
void flush() {
    tb_write(out, out_n);
    out_n = 0;
}
void emit_result(uint16_t ax, bool ok) {
    emit(" AX=");
    emit_hex(ax, 4);
    emit(ok ? " CF=0" : " CF=1");
}

uint16_t key(uint8_t fn) {
    uint16_t ax = (uint16_t)(fn << 8);
    asm volatile("int $0x16" : "+a"(ax)::"memory", "cc");
    return ax;
}
bool peek(uint8_t fn, uint16_t* k) {
    bool zf;
    uint16_t ax = (uint16_t)(fn << 8);
    asm volatile("int $0x16" : "=@ccz"(zf), "+a"(ax)::"memory");
    *k = ax;
    return !zf;
}

// The rest of the command line as a command tail: length, text, CR.
void make_tail(uint8_t* tail, const char* rest) {
    uint8_t n = 0;
    tail[1] = ' ';
    while (rest[n] && n < 120) {
        tail[2 + n] = (uint8_t)rest[n];
        ++n;
    }
    tail[0] = (uint8_t)(n + 1);
    tail[2 + n] = '\r';
}

// The marks in the registers nobody asked for.
constexpr uint16_t kMarkSi = 0x5152, kMarkDi = 0xD1D2, kMarkBp = 0xB3B4;

void emit_wrong(const char* names, const uint16_t* got, const uint16_t* want, uint8_t n) {
    emit(" WRONG=");
    for (uint8_t i = 0; i < n; ++i)
        if (got[i] != want[i]) {
            char w[4] = {names[3 * i], names[3 * i + 1], ' ', 0};
            emit(w);
        }
}

// One INT 21h with marked registers, and what it raised on the way.
bool marked_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    const uint16_t in[7] = {ax, bx, cx, dx, kMarkSi, kMarkDi, kMarkBp};
    for (uint8_t i = 0; i < 7; ++i) probe_in[i] = in[i];
    p24_count = p23_count = 0;
    probe_call();
    uint16_t cs = code_segment();
    static const char regs[] = "AX BX CX DX SI DI BP DS ES IP CS FL ST ";
    // the caller's registers and its INT 21h frame, as they should be
    const uint16_t want[13] = {ax, bx, cx, dx, kMarkSi, kMarkDi, kMarkBp, cs, cs,
                               NEAR(&probe_ret), cs, probe_flags, 1};
    if (p24_count) {
        emit("24 N=");
        emit_dec(p24_count);
        emit(" AH=");
        emit_hex(p24_regs[0] >> 8, 2);
        emit(" AL=");
        emit_hex(p24_regs[0] & 0xFF, 2);
        emit(" DI=");
        emit_hex(p24_regs[1], 4);
        emit(" ATTR=");
        emit_hex(far_read16(p24_regs[3], (uint16_t)(p24_regs[2] + 4)), 4);
        emit_wrong(regs, p24_stack + 3, want, 12);
        emit("\r\n");
    }
    if (p23_count) {
        uint16_t got[13];
        for (uint8_t i = 0; i < 9; ++i) got[i] = p23_regs[i];
        for (uint8_t i = 0; i < 3; ++i) got[9 + i] = p23_frame[i];
        // FreeDOS's stub: INT 23h and CALL FAR, run on the caller's stack
        // from just below its frame.
        uint16_t ss, ret = p23_ret[1], at = p23_ret[0];
        asm("movw %%ss, %0" : "=r"(ss));
        got[12] = !p23_skip || (ret == ss && at == p23_sp + 8 && far_read16(ret, (uint16_t)(at - 2)) == 0x23CD &&
                                far_read8(ret, at) == 0x9A);
        emit("23 N=");
        emit_dec(p23_count);
        emit_wrong(regs, got, want, 13);
        emit("\r\n");
    }
    return !probe_carry;
}

void own_handler(uint8_t n, void (*entry)()) {
    uint16_t ax = (uint16_t)(0x2500 | n);
    dos(&ax, 0, 0, NEAR(entry));
}

// The three calls CLOBBER acts on, each with the marked upper halves.
void wide_calls() {
    static void (*const calls[])() = {probe_wide10, probe_wide16, probe_wide21};
    static const uint16_t ax[] = {0x0F00, 0x0200, 0x1900};
    static const char* const names[] = {"X10", "X16", "X21"};
    for (uint8_t c = 0; c < 3; ++c) {
        const uint16_t in[7] = {ax[c], 0xB1B2, 0xC1C2, 0xD3D4, kMarkSi, kMarkDi, kMarkBp};
        for (uint8_t i = 0; i < 7; ++i) probe_in[i] = in[i];
        calls[c]();
        emit(names[c]);
        emit(" LOW=");
        for (uint8_t i = 0; i < 7; ++i) emit_hex((uint16_t)probe_wide[i], 4), emit(i < 6 ? " " : "");
        emit(" HIGH=");
        for (uint8_t i = 0; i < 7; ++i) emit_hex((uint16_t)(probe_wide[i] >> 16), 4), emit(i < 6 ? " " : "");
        emit(" FS=");
        emit_hex((uint16_t)probe_wide[7], 4);
        emit(" GS=");
        emit_hex((uint16_t)(probe_wide[7] >> 16), 4);
        uint16_t cs = code_segment();
        emit((uint16_t)probe_wide[8] == cs && (uint16_t)(probe_wide[8] >> 16) == cs ? " DS ES KEPT" : " DS ES CHANGED");
        if (c < 2) emit("\r\n");
    }
}

void unsafe_exec(const char* path, const uint8_t* tail) {
    struct [[gnu::packed]] {
        uint16_t env;
        FarPointer tail, fcb1, fcb2;
    } params = {tb_env_segment(), {NEAR(tail), code_segment()}, {0x5C, tb_psp}, {0x6C, tb_psp}};
    bool cf = probe_unsafe_exec(path, &params);
    emit("U CF=");
    emit(cf ? "1" : "0");
    emit(" CHANGED=");
    static const char names[] = "SS SP DS ES FS GS ";
    const uint16_t* b = &probe_before.ss;
    const uint16_t* a = &probe_after.ss;
    for (uint8_t i = 0; i < 6; ++i)
        if (a[i] != b[i]) {
            char n[4] = {names[3 * i], names[3 * i + 1], ' ', 0};
            emit(n);
        }
    static const char wide[] = "BP SI DI BX CX DX ";
    const uint32_t* bw = &probe_before.ebp;
    const uint32_t* aw = &probe_after.ebp;
    for (uint8_t i = 0; i < 6; ++i)
        if (aw[i] != bw[i]) {
            char n[4] = {wide[3 * i], wide[3 * i + 1], ' ', 0};
            emit(n);
        }
    emit("\r\n");
}

}  // namespace

extern "C" uint8_t tb_main(uint16_t) {
    static char line[130];
    const char* t = tb_tail();
    uint16_t n = 0;
    while (t[n] && n < sizeof line - 1) line[n] = t[n], ++n;
    line[n] = 0;
    for (uint16_t i = 0; i < sizeof fill; ++i) fill[i] = 'x';

    char* p = line;
    for (;;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        char* w = p;
        while (*p && *p != ' ') ++p;
        if (*p) *p++ = 0;
        char* rest = p;
        const char* arg = w[1] == ':' ? w + 2 : "";
        uint16_t k, ax;
        bool ok;
        if (tb_streq(w, "K") || tb_streq(w, "KX")) {
            emit(w);
            emit(" ");
            emit_hex(key(w[1] ? 0x10 : 0x00), 4);
        } else if (tb_streq(w, "P") || tb_streq(w, "PX")) {
            emit(w);
            if (peek(w[1] ? 0x11 : 0x01, &k)) emit(" "), emit_hex(k, 4);
            else emit(" NONE");
        } else if (tb_streq(w, "L")) {
            while (!peek(0x01, &k)) {
            }
            emit("L ");
            emit_hex(key(0x00), 4);
        } else if (tb_streq(w, "T")) {
            emit("T ");
            emit_dec(far_read16(0x40, 0x6C));
        } else if (w[0] == 'G') {
            emit("G ");
            emit(arg);
            emit("=");
            emit_hex(far_read16(0, (uint16_t)(tb_parse_hex(arg) * 4 + 2)), 4);
        } else if (w[0] == 'O') {
            ax = 0x3D00;
            ok = dos(&ax, 0, 0, NEAR(arg));
            emit("O");
            emit_result(ax, ok);
            uint16_t close = 0x3E00;
            if (ok) dos(&close, ax, 0, 0);
        } else if (w[0] == 'C') {
            ax = 0x3C00;
            ok = dos(&ax, 0, 0, NEAR(arg));
            if (ok) handle = ax;
            emit("C");
            emit_result(ax, ok);
        } else if (w[0] == 'W') {
            ok = marked_call(0x4000, handle, (uint16_t)tb_parse_dec(arg), NEAR(fill));
            emit("W");
            emit_result(probe_out[0], ok);
            emit(" CX=");
            emit_hex(probe_out[1], 4);
        } else if (w[0] == 'R') {
            ok = marked_call(0x3D00, 0xB1B2, 0xC1C2, NEAR(arg));
            emit("R");
            emit_result(probe_out[0], ok);
        } else if (w[0] == 'H') {
            uint8_t n = 0;
            for (; arg[n] && n < sizeof p24_answers; ++n) {
                char c = (char)(arg[n] | 0x20);
                p24_answers[n] = (uint8_t)(c <= '9' ? c - '0' : c - 'a' + 10);
            }
            if (!n) p24_answers[n++] = 3;
            p24_nanswers = n;
            own_handler(0x24, probe_int24);
            emit("H");
        } else if (w[0] == 'B') {
            p23_mode = (uint8_t)arg[0];
            p23_skip = arg[0] && arg[1] == 'F' ? 8 : 0;
            own_handler(0x23, probe_int23);
            emit("B");
        } else if (tb_streq(w, "X")) {
            wide_calls();
        } else if (w[0] == 'Z') {
            ax = 0x3E00;
            dos(&ax, handle, 0, 0);
            emit("Z");
        } else if (w[0] == 'Q') {
            uint16_t ax5 = 0x0500, cx5 = (uint16_t)tb_parse_hex(arg);
            asm volatile("int $0x16" : "+a"(ax5) : "c"(cx5) : "memory", "cc");
            emit("Q");
        } else if (w[0] == 'I') {
            uint16_t bx, es;
            asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                         : "=b"(bx), "=r"(es)
                         : "a"(0x3400)
                         : "memory");
            far_write8(es, bx, (uint8_t)tb_parse_dec(arg));
            emit("I");
        } else if (tb_streq(w, "S")) {
            // the parent is this same program: its variables are at our offsets
            uint16_t parent = (uint16_t)(far_read16(tb_psp, 0x16) + 0x10);
            uint16_t ss = far_read16(parent, NEAR(&probe_save_ss));
            uint16_t frame = (uint16_t)(far_read16(parent, NEAR(&probe_save_esp)) - 6);
            for (uint16_t i = 1; i <= 16; ++i) far_write8(ss, (uint16_t)(frame - i), 0xCC);
            emit("S");
        } else if (tb_streq(w, "N")) {
            ax = 0x0B00;
            dos(&ax, 0, 0, 0);
            emit("N AL=");
            emit_hex((uint8_t)ax, 2);
        } else if (w[0] == 'D') {
            for (uint16_t i = (uint16_t)tb_parse_dec(arg); i; --i) {
                ax = 0x1900;
                dos(&ax, 0, 0, 0);
            }
            emit("D");
        } else if (w[0] == 'E' || w[0] == 'U') {
            static uint8_t tail[130];
            make_tail(tail, rest);
            flush();
            if (w[0] == 'U') {
                unsafe_exec(arg, tail);
            } else {
                uint16_t code;
                if (tb_exec(arg, tb_env_segment(), tail, &code)) emit("E RC="), emit_hex(code & 0xFF, 2);
                else emit("E NOSTART");
                emit("\r\n");
            }
            emit("END");
            emit("\r\n");
            break;
        } else {
            emit("? ");
            emit(w);
        }
        emit("\r\n");
    }
    flush();
    return 0;
}
