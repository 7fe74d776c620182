// Driver for the file filter: installs it as the run sequence would, makes
// the DOS calls named on its command line through it, and reports what each
// left in the caller's buffer and registers. The names sit in a block of
// their own, so the filter has to use the caller's DS.
//   FD_STATION  the two characters of the StationId (none: no filter)
//   operations  O<hex AL>=NAME open, C=NAME create (AL 25h, CX 0020h),
//               D= delete, F= find first, N= create new (5Bh), X= extended
//               open/create (6Ch, name at DS:SI), W=TEXT write TEXT to
//               C:\RW.TMP and read it back into a buffer holding TEXT,
//               A=NAME opens NAME with every AL from 00h to FFh in turn
//               (unreported: the helper's log shows what reached DOS); a
//               leading + makes the call as a hook chains to the next
//               handler with interrupts enabled (no INT, which masks them)
// Each report line ends in IF=, the interrupt flag the filter saved on its
// own stack as it went to the rename (0 or 1; - for a call it passed on).
#include "console/cpu.h"
#include "swaprun/state.h"
#include "swaprun/filter.h"
#include "testbed/guest/out.h"
#include "testbed/lib/tb.h"

extern "C" void file_filter();

struct Regs21 {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, fs, gs, flags;
    uint16_t stack_depth;  // bytes below SP the call wrote
    uint16_t chain;        // 1: entered as a hook chains, interrupts enabled
};
static_assert(offsetof(Regs21, flags) == 36 && offsetof(Regs21, chain) == 40);  // call21.S
extern "C" void call21(Regs21* r);

static char buf[128];
static uint16_t names;  // the block holding the names

static void put_vector(const char* label, FarPointer v) {
    out(label);
    out_hex(v.seg, 4);
    out(":");
    out_hex(v.off, 4);
}

// Distinct values in every register the caller keeps; DOS changes only AX
// (and CX for some calls, which the caller says).
static Regs21 make_regs(uint16_t ax) {
    Regs21 r = {};
    r.eax = 0xA1A10000u | ax;
    r.ebx = 0xB2B2B2B2u;
    r.ecx = 0xC3C30000u;
    r.edx = 0xD4D40000u;
    r.esi = 0xE5E5E5E5u;
    r.edi = 0xF6F6F6F6u;
    r.ebp = 0x17171717u;
    r.ds = names;
    r.es = 0x2345;
    r.fs = 0x3456;
    r.gs = 0x4567;
    return r;
}

// What one call left behind; reported after the last call, so the
// helper's log shows the calls together.
struct Result {
    char label[8];
    char name[72];
    uint16_t ax;
    bool cf, kept;
    uint16_t stack_depth;
    uint16_t filter_flags;  // kNoFlags: the filter saved none
};
// The filter pushes the flags first on its stack (swaprun/filter.S), masked
// as it is until the rename is done.
static volatile uint16_t* const filter_flags = (volatile uint16_t*)(FILTER_STACK_TOP - 2);
constexpr uint16_t kNoFlags = 0xFFFF;  // bits 12-15 of a real-mode PUSHF are clear
static Result results[16];
static uint8_t result_count;
static bool chain_enabled;  // for the operation being made

// One call. DOS may change AX, and CX where cx_out says so.
static void record(const char* op, Regs21 before, bool cx_out, uint16_t name_off) {
    Regs21 r = before;
    r.chain = chain_enabled;
    *filter_flags = kNoFlags;
    call21(&r);
    uint16_t saved = *filter_flags;
    if (result_count == sizeof results / sizeof results[0]) return;
    Result& res = results[result_count++];
    for (uint8_t i = 0; op[i] && i < 7; ++i) res.label[i] = op[i];
    far_copy_in(res.name, names, name_off, sizeof res.name - 1);
    res.ax = (uint16_t)r.eax;
    res.cf = r.flags & 1;
    res.kept = (r.eax >> 16) == (before.eax >> 16) && r.ebx == before.ebx && r.edx == before.edx &&
               r.esi == before.esi && r.edi == before.edi && r.ebp == before.ebp && r.ds == before.ds &&
               r.es == before.es && r.fs == before.fs && r.gs == before.gs &&
               (cx_out ? (r.ecx >> 16) == (before.ecx >> 16) : r.ecx == before.ecx);
    res.stack_depth = r.stack_depth;
    res.filter_flags = saved;
    uint8_t fn = (uint8_t)(before.eax >> 8);
    if (!res.cf && (fn == 0x3C || fn == 0x3D || fn == 0x5B || fn == 0x6C)) dos_close(res.ax);
}

static void report(const Result& r) {
    out(r.label);
    out(" NAME=");
    out(r.name);
    out(" AX=");
    out_hex(r.ax, 4);
    out(r.cf ? " CF=1" : " CF=0");
    out(r.kept ? " KEPT" : " CHANGED");
    out(" STACK=");
    out_dec(r.stack_depth);
    out(r.filter_flags == kNoFlags ? " IF=-" : r.filter_flags & 0x200 ? " IF=1" : " IF=0");
    out_nl();
}

static void write_and_read(const char* text) {
    uint16_t n = (uint16_t)(tb_strlen(text) + 1);
    far_copy_out(names, 0, text, n);
    far_copy_out(names, 0x100, text, n);
    uint16_t h;
    if (!dos_create("C:\\RW.TMP", &h)) {
        out("W CREATE FAIL");
        out_nl();
        return;
    }
    Regs21 r = make_regs(0x4000);
    r.ebx = 0xB2B20000u | h;
    r.ecx = 0xC3C30000u | n;
    r.edx = 0xD4D40000u;
    record("W", r, false, 0);
    uint16_t ax = 0x4200, dx = 0;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : "b"(h), "c"(0) : "memory", "cc");
    r.eax = 0xA1A13F00u;
    r.edx = 0xD4D40100u;
    record("R", r, false, 0x100);
    dos_close(h);
}

static void run_op(const char* tok) {
    chain_enabled = tok[0] == '+';
    if (chain_enabled) ++tok;
    char op = tok[0];
    const char* eq = tok;
    while (*eq && *eq != '=') ++eq;
    if (!*eq) return;
    const char* name = eq + 1;
    if (op == 'W') {
        write_and_read(name);
        return;
    }
    far_copy_out(names, 0, name, (uint16_t)(tb_strlen(name) + 1));
    char label[8] = {};
    for (uint16_t i = 0; tok + i < eq && i < 7; ++i) label[i] = tok[i];
    Regs21 r;
    switch (op) {
    case 'O':
        r = make_regs((uint16_t)(0x3D00 | (tb_parse_hex(tok + 1) & 0xFF)));
        r.edx &= 0xFFFF0000u;
        record(label, r, false, 0);
        break;
    case 'C':
        r = make_regs(0x3C25);
        r.ecx = 0xC3C30020u;
        r.edx &= 0xFFFF0000u;
        record(label, r, false, 0);
        break;
    case 'D':
    case 'F':
    case 'N':
        r = make_regs(op == 'D' ? 0x4100 : op == 'F' ? 0x4E00 : 0x5B00);
        r.edx &= 0xFFFF0000u;
        record(label, r, false, 0);
        break;
    case 'A':
        for (uint16_t al = 0; al < 0x100; ++al) {
            r = make_regs((uint16_t)(0x3D00 | al));
            r.edx &= 0xFFFF0000u;
            r.chain = false;
            call21(&r);
            if (!(r.flags & 1)) dos_close((uint16_t)r.eax);
        }
        break;
    case 'X':
        r = make_regs(0x6C00);
        r.ebx = 0xB2B20002u;
        r.edx = 0xD4D40011u;
        r.esi = 0xE5E50000u;
        record(label, r, true, 0);  // CX = the action taken
        break;
    }
}

extern "C" uint8_t tb_main(uint16_t) {
    if (tb_getenv("FD_STATION", buf, sizeof buf) && buf[0] && buf[1])
        swaprun_state.station_id = (uint16_t)((uint8_t)buf[0] | (uint8_t)buf[1] << 8);
    if (!dos_allocate(0x20, &names)) {
        out("NO MEMORY");
        out_nl();
        out_flush(nullptr);
        return 1;
    }
    FarPointer before = vector_get(0x21);
    prepare_file_filter();  // the launcher does it at its start
    install_file_filter();
    FarPointer after = vector_get(0x21);
    put_vector("INT21 BEFORE=", before);
    put_vector(" AFTER=", after);
    put_vector(" FILTER=", FarPointer{NEAR(file_filter), code_segment()});
    put_vector(" PREV=", swaprun_state.prev_int21);
    out_nl();

    // Parse all of the tail first: find first writes its DTA over PSP:80h.
    static char tail[128];
    const char* t = tb_tail();
    uint16_t n = 0;
    while (t[n] && n < sizeof tail - 1) tail[n] = t[n], ++n;
    tail[n] = 0;
    for (char* p = tail; *p;) {
        while (*p == ' ') *p++ = 0;
        char* tok = p;
        while (*p && *p != ' ') ++p;
        if (*p) *p++ = 0;
        if (*tok) run_op(tok);
    }

    if (after.seg != before.seg || after.off != before.off) {
        irq_disable();
        vector_set(0x21, swaprun_state.prev_int21);
        irq_enable();
    }
    dos_free(names);
    for (uint8_t i = 0; i < result_count; ++i) report(results[i]);
    out("DONE");
    out_nl();
    out_flush(nullptr);
    return 0;
}
