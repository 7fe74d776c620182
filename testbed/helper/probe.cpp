// HPROBE: a test program for the resident helper. Runs the commands of its
// command line in order and reports each; output is collected and written
// at the end (and before an EXEC), so its own writes do not mix with the
// calls under test.
//   K KX        read a key, INT 16h AH=00h / 10h      -> "K 1E61"
//   P PX        peek, AH=01h / 11h                    -> "P 1E61" or "P NONE"
//   L           poll AH=01h until a key waits, read it -> "L 1E61"
//   T           BIOS tick count                       -> "T 1234"
//   Q:key       put a key into the BIOS buffer, AH=05h  -> "Q"
//   I:n         set the InDOS flag (21h/34h) to n     -> "I"
//   O:path      open for reading (closed again)       -> "O AX=0005 CF=0"
//   C:path      create; the handle is kept for W and Z
//   W:n         write n bytes                         -> "W AX=0064 CF=0 CX=0064"
//   Z           close the kept handle
//   D:n         n calls of 21h/19h
//   E:prog ...  EXEC prog with the rest as its tail, saving what it needs
//               (tb_exec)                             -> "E RC=00", "END"
//   U:prog ...  the same EXEC trusting DOS to keep the registers
//                                                     -> "U CF=0 CHANGED=SS SP ...", "END"
//   S           run as the child of a U: overwrite the 16 bytes below the
//               parent's pending EXEC frame, as a program reusing its stack
//               while its child runs would                -> "S"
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
            uint16_t cx = (uint16_t)tb_parse_dec(arg);
            bool cf;
            ax = 0x4000;
            asm volatile("int $0x21"
                         : "=@ccc"(cf), "+a"(ax), "+c"(cx)
                         : "b"(handle), "d"(NEAR(fill))
                         : "memory");
            emit("W");
            emit_result(ax, !cf);
            emit(" CX=");
            emit_hex(cx, 4);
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
