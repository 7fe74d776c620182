// Reference host: lays out its data where the launcher looks for it, asks
// for runs through INT 16h and checks that it gets itself back unchanged.
// Settings come from the environment; see testbed/host/README.md.
#include "testbed/host/record.h"

#include <stddef.h>

#include "console/cpu.h"
#include "console/vectors.h"
#include "testbed/lib/tb.h"

struct Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es, fs, gs, flags, ss, sp, esphi;
};
static_assert(offsetof(Regs, eax) == R_EAX && offsetof(Regs, ebp) == R_EBP);
static_assert(offsetof(Regs, ds) == R_DS && offsetof(Regs, gs) == R_GS);
static_assert(offsetof(Regs, flags) == R_FLAGS && offsetof(Regs, sp) == R_SP && offsetof(Regs, esphi) == R_ESPHI);
static_assert(sizeof(Regs) == R_SIZE);

struct SvcCall {
    uint16_t ax, cx, ss, sp, ds;
    uint8_t depth, pad;
};
static_assert(offsetof(SvcCall, ds) == C_DS && offsetof(SvcCall, depth) == C_DEPTH);
static_assert(sizeof(SvcCall) == C_SIZE);

extern "C" {
extern char svc_entry[], hook_low[], hook_high[], hook_last[], hook_divide[], image_end[];
extern FarPointer prev_divide;
extern uint8_t svc_id, svc_reply, svc_nest, nest_done, svc_spoil;
extern uint16_t spoil_seg;
extern uint8_t rec_start[], rec_end[];
extern Regs call_in, call_out;
extern uint32_t stub_esp, image_before, image_after;
extern uint16_t stack_before, stack_after, svc_count, nest_ax[2];
extern SvcCall svc_log[C_MAX];
void int16_call();
}

namespace {

constexpr uint8_t kLowVector = 0x60;
constexpr uint8_t kHighVector = 0xF1;
// The ends of the vectors a run gives back: hooked too, so that one left
// out shows.
constexpr uint8_t kFirstVector = 0x00, kLastVector = 0xBF;
// CF, PF, SF, IF, OF set; ZF, AF, DF, TF clear.
constexpr uint16_t kFlagsIn = 0x0A87;
constexpr uint16_t kFlagsMask = 0x0FD5;
// Where the settings record R sits in the global data G.
constexpr uint16_t kRecord = 0x0300;
// Whether a DTA that comes back moved counts in the verdict when HOST_DTA
// does not say: the launcher gives it back.
constexpr bool kDtaCheck = true;

// The host's global data G, a paragraph-aligned area of the image.
alignas(16) uint8_t gdata[0x320];
// The DTA the host sets before each run: its own, not PSP:80h.
alignas(16) uint8_t dta_area[0x80];

struct Settings {
    uint8_t flags = 0x80;
    uint16_t station = 0;
    uint8_t reply = 3;
    uint8_t id = 0;
    uint16_t paras = 0;
    char system_drive = 'C';
    char return_drive = 'C';
    bool bad_caller = false;
    bool nest = false;
    uint16_t runs = 1;
    bool soak = false;
    uint16_t soak_spoil = 0;  // after this run, leak a block, a handle, a vector
    uint8_t enters = 0;       // ENTER keys put in the BIOS buffer before each run
    bool dta_check = kDtaCheck;
    bool free_env = false;
    uint16_t esp_high = 0;  // the upper half of ESP at the INT 16h calls
    bool time_runs = false;
} cfg;
char time_file[80];   // HOST_TIME
uint32_t run_clocks;  // the timer chip's clocks inside the run requests
uint16_t runs_intact;

// HOST_MODES: HostFlags (and ENTER keys) for run 1, 2, ... in turn.
struct Mode {
    uint8_t flags, enters;
};
Mode modes[16];
uint8_t mode_count;

char buf[130];
char log_name[80];
uint16_t S, G, psp;
uint16_t pattern_seg, pattern_paras;
FarPointer vectors_before[256];

bool env(const char* name) { return tb_getenv(name, buf, sizeof buf) && buf[0]; }
uint32_t env_hex(const char* name, uint32_t fallback) { return env(name) ? tb_parse_hex(buf) : fallback; }
// As given: a lower-case letter goes to the launcher lower-case.
char env_letter(const char* name, char fallback) { return env(name) ? buf[0] : fallback; }

// "AB" is 'A' then 'B'; "x4100" gives the bytes 41h, 00h; the low byte
// comes first in memory, as in the host data.
uint16_t parse_station(const char* s) {
    if (s[0] == 'x' || s[0] == 'X') {
        uint32_t v = tb_parse_hex(s + 1);
        return (uint16_t)((v >> 8 & 0xFF) | (v & 0xFF) << 8);
    }
    return (uint16_t)((uint8_t)s[0] | (uint8_t)s[1] << 8);
}

void read_settings() {
    if (!tb_getenv("HOST_LOG", log_name, sizeof log_name) || !log_name[0]) {
        const char def[] = "C:\\HOST.LOG";
        for (uint16_t i = 0; i < sizeof def; ++i) log_name[i] = def[i];
    }
    cfg.flags = (uint8_t)env_hex("HOST_FLAGS", cfg.flags);
    if (env("HOST_STATION")) cfg.station = parse_station(buf);
    cfg.reply = (uint8_t)env_hex("HOST_REPLY", cfg.reply);
    cfg.id = (uint8_t)env_hex("HOST_ID", cfg.id);
    cfg.paras = (uint16_t)env_hex("HOST_PARAS", 0);
    cfg.system_drive = env_letter("HOST_SYSDRV", cfg.system_drive);
    cfg.return_drive = env_letter("HOST_RETDRV", cfg.return_drive);
    cfg.bad_caller = env("HOST_BADCALLER");
    cfg.nest = env("HOST_NEST");
    if (env("HOST_RUNS")) cfg.runs = (uint16_t)tb_parse_dec(buf);
    cfg.soak = env("HOST_SOAK");
    cfg.soak_spoil = (uint16_t)(env("HOST_SOAKSPOIL") ? tb_parse_dec(buf) : 0);
    cfg.enters = (uint8_t)(env("HOST_ENTERS") ? tb_parse_dec(buf) : 0);
    if (cfg.enters > 15) cfg.enters = 15;  // what the BIOS buffer holds
    if (env("HOST_DTA")) cfg.dta_check = buf[0] == 'C' || buf[0] == 'c';  // CHECK or LOG
    cfg.free_env = env("HOST_FREEENV");
    cfg.esp_high = (uint16_t)env_hex("HOST_ESPHIGH", 0);
    cfg.time_runs = tb_getenv("HOST_TIME", time_file, sizeof time_file) && time_file[0];
}

// "80,90:1,C0:3": flags in hex, then ENTER keys in decimal (HOST_ENTERS
// when left out).
void read_modes(const char* list) {
    while (*list && mode_count < sizeof modes / sizeof modes[0]) {
        while (*list == ',' || *list == ' ') ++list;
        if (!*list) break;
        Mode& m = modes[mode_count++];
        m.flags = (uint8_t)tb_parse_hex(list);
        m.enters = cfg.enters;
        while (*list && *list != ',' && *list != ':') ++list;
        if (*list == ':') {
            uint32_t n = tb_parse_dec(++list);
            m.enters = (uint8_t)(n > 15 ? 15 : n);
        }
        while (*list && *list != ',') ++list;
    }
}

// Output is gathered and written in a few large pieces, so that a log of
// every DOS call (the test helper's) is not filled by the host's own.
char out_buf[1024];
uint16_t out_len;

void flush() {
    tb_write(out_buf, out_len);
    out_len = 0;
}
void emit(const void* data, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        if (out_len == sizeof out_buf) flush();
        out_buf[out_len++] = ((const char*)data)[i];
    }
}
void close_log() {
    flush();
    tb_log_close();
}
void put(const char* s) { emit(s, tb_strlen(s)); }
void nl() { put("\r\n"); }
void hex(uint32_t v, uint8_t digits) {
    for (uint8_t i = digits; i-- > 0;) {
        char c = "0123456789ABCDEF"[(v >> (4 * i)) & 15];
        emit(&c, 1);
    }
}
void dec(uint32_t v) {
    char buf[10];
    uint8_t n = 0;
    do buf[9 - n++] = (char)('0' + v % 10);
    while (v /= 10);
    emit(buf + 10 - n, n);
}
void hex2(uint8_t v) { hex(v, 2); }
void hex4(uint16_t v) { hex(v, 4); }
void space() { put(" "); }
void pointer(FarPointer p) {
    hex4(p.seg);
    put(":");
    hex4(p.off);
}

// The layout the launcher reads through SS.
void lay_out_host_data() {
    G = (uint16_t)(S + NEAR(gdata) / 16);
    far_write16(S, 0x0000, S);  // X = S itself
    far_write16(S, 0x0004, cfg.bad_caller ? (uint16_t)(S ^ 0x0101) : S);
    // HOST_CALLER=Sxxxx or Gxxxx: X is S or G, and X:0004h holds S XOR xxxx.
    if (env("HOST_CALLER")) {
        uint16_t x = buf[0] == 'G' || buf[0] == 'g' ? G : S;
        far_write16(S, 0x0000, x);
        far_write16(x, 0x0004, (uint16_t)(S ^ tb_parse_hex(buf + 1)));
    }
    far_write16(S, 0x001A, G);
    far_write16(S, 0x001E, psp);
    far_write_pointer(S, 0x0072, FarPointer{NEAR(svc_entry), S});
    svc_id = cfg.id;
    far_write16(G, 0x017E, (uint8_t)cfg.system_drive);
    far_write16(G, 0x018A, (uint8_t)cfg.return_drive);
    far_write16(G, 0x01FA, cfg.station);
    far_write_pointer(G, 0x021A, FarPointer{kRecord, G});
    far_write8(G, kRecord + 0x16, cfg.flags);
}

// Paragraph p of the pattern: its index and a mix of it, so that a piece
// read back at the wrong place shows up.
void pattern_of(uint16_t p, uint8_t out[16]) {
    out[0] = (uint8_t)p;
    out[1] = (uint8_t)(p >> 8);
    out[2] = (uint8_t)(0x5A ^ p);
    out[3] = (uint8_t)(0xA5 ^ (p >> 8));
    for (uint8_t j = 4; j < 16; ++j) out[j] = (uint8_t)(p * 7 + j * 29 + (p >> 8));
}

void fill_pattern() {
    uint8_t para[16];
    for (uint16_t p = 0; p < pattern_paras; ++p) {
        pattern_of(p, para);
        far_copy_out((uint16_t)(pattern_seg + p), 0, para, 16);
    }
}

// Number of paragraphs that differ; the first one in *first.
uint16_t check_pattern(uint16_t* first) {
    uint8_t want[16], got[16];
    uint16_t bad = 0;
    for (uint16_t p = 0; p < pattern_paras; ++p) {
        pattern_of(p, want);
        far_copy_in(got, (uint16_t)(pattern_seg + p), 0, 16);
        for (uint8_t j = 0; j < 16; ++j)
            if (want[j] != got[j]) {
                if (!bad++) *first = p;
                break;
            }
    }
    return bad;
}

uint32_t sum_step(uint32_t sum, uint16_t w) { return (sum << 5 | sum >> 27) + w; }

// The host data below 0100h, then code and data from 0400h, without the
// record the call itself writes.
uint32_t image_sum() {
    uint32_t sum = 0;
    for (uint16_t off = 0; off < 0x100; ++off) sum = sum_step(sum, far_read8(S, off));
    for (uint16_t off = 0x400; off < NEAR(image_end); ++off)
        if (off < NEAR(rec_start) || off >= NEAR(rec_end)) sum = sum_step(sum, far_read8(S, off));
    return sum;
}

// The PSP, less the SS:SP that DOS keeps at 2Eh on every call.
uint32_t psp_sum() {
    uint32_t sum = 0;
    for (uint16_t off = 0; off < 0x100; off = (uint16_t)(off + 2))
        if (off < 0x2E || off >= 0x32) sum = sum_step(sum, far_read16(psp, off));
    return sum;
}

uint8_t current_drive() {
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax)::"memory");
    return (uint8_t)ax;
}

// 21h/47h for drive 1 = A:; false when the drive is not there.
bool current_dir(uint8_t drive, char* out) {
    bool cf;
    uint16_t ax = 0x4700;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "d"(drive), "S"(out) : "memory");
    return !cf;
}

// 21h/1Ah with DS = S, and 21h/2Fh.
void set_dta(uint16_t off) {
    uint16_t ax = 0x1A00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(off) : "memory", "cc");
}
FarPointer get_dta() {
    uint16_t ax = 0x2F00, bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w1\n\tpopw %%es"
                 : "+a"(ax), "=r"(es), "=b"(bx)
                 :
                 : "memory", "cc");
    return FarPointer{bx, es};
}

// Only the drives this run uses, and the one the host ran on when it asked:
// on a PC with one floppy drive B: is DOS's phantom of A:, where even Get
// Current Directory stops at "Insert diskette for drive B:", and an empty
// A: raises a critical error after the run. The launcher reads HostFlags
// bits 4-6 so.
char asked_on;
bool run_uses(char letter, char current) {
    uint8_t flags = far_read8(G, kRecord + 0x16);
    if (letter == current || letter == asked_on) return true;
    if (flags & 0x40) return letter == 'A' || letter == cfg.return_drive;
    if (flags & 0x30) return letter == 'A' || letter == 'B' || letter == cfg.return_drive;
    return letter == cfg.system_drive;
}

void log_drives(bool before) {
    const char* tag = before ? "BEFORE_" : "";
    put(tag);
    put("DRIVE=");
    char d = (char)('A' + current_drive());
    if (before) asked_on = d;
    emit(&d, 1);
    nl();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!run_uses(letter, d) || !current_dir((uint8_t)(letter - 'A' + 1), buf)) continue;
        put(tag);
        put("DIR_");
        emit(&letter, 1);
        put("=\\");
        put(buf);
        nl();
    }
}

void load_registers(uint16_t ax) {
    call_in = Regs{(uint32_t)0xA5A50000 | ax, 0xB1B10B11, 0xC1C10C22, 0xD1D10D33, 0xE1E10E44, 0xF1F10F55,
                   0xA1A10A66, 0x1D77, 0x1E88, 0x1F99, 0x16AA, kFlagsIn, 0, 0, cfg.esp_high};
}

// Names of the registers that differ between call_in and call_out, AX and
// flags left to the caller.
void append(char*& at, const char* s) {
    while (*s) *at++ = *s++;
    *at = 0;
}
void changed_registers(char*& at) {
    const uint32_t* in = &call_in.eax;
    const uint32_t* out = &call_out.eax;
    static const char names[] = "EBX ECX EDX ESI EDI EBP ";
    for (uint8_t i = 1; i < 7; ++i)
        if (in[i] != out[i]) {
            char n[5] = {names[4 * (i - 1)], names[4 * (i - 1) + 1], names[4 * (i - 1) + 2], ' ', 0};
            append(at, n);
        }
    if (call_in.ds != call_out.ds) append(at, "DS ");
    if (call_in.es != call_out.es) append(at, "ES ");
    if (call_in.fs != call_out.fs) append(at, "FS ");
    if (call_in.gs != call_out.gs) append(at, "GS ");
    if ((call_out.eax >> 16) != (call_in.eax >> 16)) append(at, "EAXHIGH ");
    if (call_out.esphi != call_in.esphi) append(at, "ESPHIGH ");
}

void log_registers(const char* key, const Regs& r) {
    put(key);
    const char* names[] = {"EAX=", " EBX=", " ECX=", " EDX=", " ESI=", " EDI=", " EBP="};
    const uint32_t* v = &r.eax;
    for (uint8_t i = 0; i < 7; ++i) {
        put(names[i]);
        hex(v[i], 8);
    }
    put(" DS=");
    hex4(r.ds);
    put(" ES=");
    hex4(r.es);
    put(" FS=");
    hex4(r.fs);
    put(" GS=");
    hex4(r.gs);
    put(" FL=");
    hex4(r.flags);
    if (&r == &call_out) {
        put(" SS=");
        hex4(r.ss);
        put(" SP=");
        hex4(r.sp);
        put(" ESPHIGH=");
        hex4(r.esphi);
    }
    nl();
}

// Parses a list of hex numbers ("00,40,80" or "ALL") and calls fn on each.
template <typename Fn>
void each_hex(const char* list, Fn fn) {
    if (tb_streq(list, "ALL")) {
        for (uint16_t v = 0; v < 256; ++v) fn(v);
        return;
    }
    while (*list) {
        while (*list == ',' || *list == ' ') ++list;
        if (!*list) break;
        fn((uint16_t)tb_parse_hex(list));
        while (*list && *list != ',' && *list != ' ') ++list;
    }
}

void service_checks(const char* list) {
    each_hex(list, [](uint16_t v) {
        far_write8(G, kRecord + 0x16, (uint8_t)v);
        load_registers(0x3353);
        int16_call();
        put("CHECK ");
        hex2((uint8_t)v);
        put("=");
        hex4((uint16_t)call_out.eax);
        char what[48], *at = what;
        what[0] = 0;
        changed_registers(at);
        if ((call_out.flags ^ call_in.flags) & kFlagsMask) append(at, "FLAGS ");
        if (call_out.sp != (uint16_t)stub_esp || call_out.ss != S) append(at, "STACK ");
        put(what[0] ? " CHANGED " : " SAME");
        put(what);
        nl();
    });
    far_write8(G, kRecord + 0x16, cfg.flags);
}

// Plain INT 16h calls: AX in, AX, flags and changed registers out.
void plain_calls(const char* list) {
    each_hex(list, [](uint16_t ax) {
        load_registers(ax);
        int16_call();
        put("CALL ");
        hex4(ax);
        put("=");
        hex4((uint16_t)call_out.eax);
        put(" FL=");
        hex4(call_out.flags);
        char what[48], *at = what;
        what[0] = 0;
        changed_registers(at);
        put(what[0] ? " CHANGED " : " SAME");
        put(what);
        nl();
    });
}

void log_service_calls() {
    put("CALLS=");
    dec(svc_count);
    nl();
    for (uint16_t i = 0; i < svc_count && i < C_MAX; ++i) {
        const SvcCall& c = svc_log[i];
        bool own = c.ss == S && c.sp >= 0x100 && c.sp < (uint16_t)stub_esp;
        put("SVC=");
        hex4(c.ax);
        space();
        hex2((uint8_t)c.cx);
        put(own ? " OWN" : " FOREIGN");
        put(" SS=");
        hex4(c.ss);
        put(" SP=");
        hex4(c.sp);
        put(" CH=");
        hex2((uint8_t)(c.cx >> 8));
        put(" DEPTH=");
        dec(c.depth);
        nl();
    }
    if (cfg.nest) {
        put("NEST3353=");
        hex4(nest_ax[0]);
        nl();
        put("NEST3344=");
        hex4(nest_ax[1]);
        nl();
    }
}

void snapshot_vectors() {
    uint16_t f = irq_save();
    far_copy_in(vectors_before, 0, 0, sizeof vectors_before);
    irq_restore(f);
}

// ------------------------------------------------------------------ soak
// What the system looks like between runs: the memory control blocks from
// the first, the handle tables of the host and of every process above it,
// and vectors 00h-BFh. After every run it must be as after the first.
struct Block {
    uint16_t seg, owner, size;
    uint8_t type;
    char name[8];
};
struct Handles {
    uint16_t psp, count;
    uint8_t jft[20];
};
struct System {
    uint8_t blocks, processes;
    Block block[64];
    Handles handles[6];
    FarPointer vectors[0xC0];
};
System soak_base, soak_now;
uint16_t soak_same;

// 21h/52h: ES:BX is the list of lists, the first MCB's segment is at -2.
uint16_t first_mcb() {
    uint16_t es, bx;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
                 : "=r"(es), "=b"(bx)
                 : "a"((uint16_t)0x5200)
                 : "memory", "cc");
    return far_read16(es, (uint16_t)(bx - 2));
}

void capture(System& s) {
    s.blocks = 0;
    for (uint16_t m = first_mcb(); s.blocks < sizeof s.block / sizeof s.block[0];) {
        Block& b = s.block[s.blocks++];
        b.seg = m;
        b.type = far_read8(m, 0);
        b.owner = far_read16(m, 1);
        b.size = far_read16(m, 3);
        far_copy_in(b.name, m, 8, 8);
        if (b.type != 'M') break;  // 'Z' ends the chain; anything else is damage
        m = (uint16_t)(m + b.size + 1);
    }
    // The host, the utility, the launcher, the shell: each one's parent
    // at PSP:16h, up to the one that is its own parent.
    s.processes = 0;
    for (uint16_t p = psp; s.processes < sizeof s.handles / sizeof s.handles[0];) {
        Handles& h = s.handles[s.processes++];
        h.psp = p;
        h.count = far_read16(p, 0x32);
        FarPointer table = far_read_pointer(p, 0x34);
        for (uint16_t i = 0; i < sizeof h.jft; ++i)
            h.jft[i] = i < h.count ? far_read8(table.seg, (uint16_t)(table.off + i)) : 0xFF;
        uint16_t parent = far_read16(p, 0x16);
        if (parent == p || !parent) break;
        p = parent;
    }
    uint16_t f = irq_save();
    far_copy_in(s.vectors, 0, 0, sizeof s.vectors);
    irq_restore(f);
}

bool same_bytes(const void* a, const void* b, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i)
        if (((const uint8_t*)a)[i] != ((const uint8_t*)b)[i]) return false;
    return true;
}

void put_block(const Block& b) {
    hex4(b.seg);
    space();
    emit(&b.type, 1);
    space();
    hex4(b.owner);
    space();
    hex4(b.size);
    space();
    for (uint8_t i = 0; i < 8; ++i) {
        char c = b.name[i] >= 0x20 && b.name[i] < 0x7F ? b.name[i] : '.';
        emit(&c, 1);
    }
}

void put_handles(const Handles& h) {
    hex4(h.psp);
    space();
    hex2((uint8_t)h.count);
    for (uint8_t i = 0; i < sizeof h.jft; ++i) {
        space();
        hex2(h.jft[i]);
    }
}

void log_blocks(const System& s, const char* tag) {
    for (uint8_t i = 0; i < s.blocks; ++i) {
        put(tag);
        put_block(s.block[i]);
        nl();
    }
}

void log_system(const System& s) {
    log_blocks(s, "SOAKMCB ");
    for (uint8_t i = 0; i < s.processes; ++i) {
        put("SOAKJFT ");
        put_handles(s.handles[i]);
        nl();
    }
}

// "SOAK n SAME", or "SOAK n CHANGED" with the first difference of each
// kind on lines of their own.
bool soak_compare(uint16_t n) {
    const System &a = soak_base, &b = soak_now;
    put("SOAK ");
    dec(n);
    bool mcb = a.blocks == b.blocks && same_bytes(a.block, b.block, (uint16_t)(a.blocks * sizeof(Block)));
    bool jft = a.processes == b.processes &&
               same_bytes(a.handles, b.handles, (uint16_t)(a.processes * sizeof(Handles)));
    bool vec = same_bytes(a.vectors, b.vectors, sizeof a.vectors);
    put(mcb && jft && vec ? " SAME" : " CHANGED");
    nl();
    if (!mcb) {
        uint8_t i = 0;
        while (i < a.blocks && i < b.blocks && same_bytes(&a.block[i], &b.block[i], sizeof(Block))) ++i;
        put("SOAKDIFF MCB ");
        dec(i);
        put(" NOW ");
        if (i < b.blocks) put_block(b.block[i]);
        put(" WAS ");
        if (i < a.blocks) put_block(a.block[i]);
        nl();
    }
    if (!jft) {
        uint8_t i = 0;
        while (i < a.processes && i < b.processes && same_bytes(&a.handles[i], &b.handles[i], sizeof(Handles))) ++i;
        put("SOAKDIFF JFT ");
        dec(i);
        put(" NOW ");
        if (i < b.processes) put_handles(b.handles[i]);
        put(" WAS ");
        if (i < a.processes) put_handles(a.handles[i]);
        nl();
    }
    if (!vec) {
        put("SOAKDIFF VECTORS");
        for (uint16_t v = 0; v < 0xC0; ++v)
            if (a.vectors[v].off != b.vectors[v].off || a.vectors[v].seg != b.vectors[v].seg) {
                space();
                hex2((uint8_t)v);
            }
        nl();
    }
    return mcb && jft && vec;
}

// For the test of the soak check itself: a block, a handle and a vector
// that outlive the run, as a leaking launcher would leave them.
void soak_spoil() {
    uint16_t seg, h;
    dos_allocate(1, &seg);
    dos_open("NUL", 0, &h);
    uint16_t f = irq_save();
    vector_set(kLowVector, FarPointer{NEAR(hook_high), S});
    irq_restore(f);
}

// ------------------------------------------------ the freed environment
uint16_t env_mcb;  // its MCB, 0 while the host keeps it

// " MCB=mmmm OWNER=oooo SIZE=ssss NEXT=nnnn", NEXT being where the MCB
// after it would be.
void put_mcb(uint16_t m) {
    uint16_t size = far_read16(m, 3);
    put(" MCB=");
    hex4(m);
    put(" OWNER=");
    hex4(far_read16(m, 1));
    put(" SIZE=");
    hex4(size);
    put(" NEXT=");
    hex4((uint16_t)(m + size + 1));
}

// Whether m is an MCB of the chain, not stale bytes inside a larger block.
bool in_chain(uint16_t m) {
    uint16_t at = first_mcb();
    for (uint16_t n = 0; n < 0x1000; ++n) {
        if (at == m) return true;
        if (far_read8(at, 0) != 'M') return false;
        at = (uint16_t)(at + far_read16(at, 3) + 1);
    }
    return false;
}

// The common way to save memory, so that a free block lies just below the
// host's. PSP:2Ch keeps the segment, as most programs that do this leave
// it: DOS goes by the MCB chain, not by 2Ch, and a launcher has no business
// with the host's environment. No setting is read after this.
void free_environment() {
    uint16_t env = far_read16(psp, 0x2C);
    bool ok = dos_free(env);
    put("FREEENV=");
    put(ok ? "OK SEG=" : "FAIL SEG=");
    hex4(env);
    put_mcb((uint16_t)(env - 1));
    nl();
    if (ok) env_mcb = (uint16_t)(env - 1);
}

// ENTER keys into the BIOS buffer, for the prompts of a run.
void stuff_enters(uint8_t n) {
    for (uint8_t i = 0; i < n; ++i) {
        uint16_t ax = 0x0500;
        asm volatile("int $0x16" : "+a"(ax) : "c"((uint16_t)0x1C0D) : "memory", "cc");
    }
}

// Keys the run did not take, taken now.
uint8_t keys_left() {
    uint8_t n = 0;
    while (bios_key_waiting() && n < 255) {
        bios_read_key();
        ++n;
    }
    return n;
}

// One run request and everything the host checks afterwards; true when
// the host is intact.
bool run_once(uint16_t n) {
    if (!tb_log_open(log_name)) return false;
    put("RUN ");
    dec(n);
    nl();
    uint8_t enters = cfg.enters;
    if (mode_count) {
        const Mode& m = modes[(n - 1) % mode_count];
        far_write8(G, kRecord + 0x16, m.flags);
        enters = m.enters;
        put("MODE=");
        hex2(m.flags);
        nl();
    }
    log_drives(true);
    set_dta(NEAR(dta_area));
    FarPointer dta_before = get_dta();
    put("BEFORE_DTA=");
    pointer(dta_before);
    nl();
    char mode_before[18], mode_after[18];
    tb_memory_mode_text(mode_before);
    put("BEFORE_");
    put(mode_before);
    nl();
    close_log();
    if (cfg.soak && n == 1) capture(soak_base);
    stuff_enters(enters);

    svc_count = 0;
    nest_done = 0;
    nest_ax[0] = nest_ax[1] = 0;
    load_registers(0x3344);
    snapshot_vectors();
    image_before = image_sum();
    uint32_t psp_before = psp_sum();
    // DOS's SS:SP of the last INT 21h call at PSP:2Eh, which the run must
    // put back: read with no INT 21h call between it and the INT 16h call.
    uint32_t dos_stack_before = far_read32(psp, 0x2E);
    uint32_t t0 = cfg.time_runs ? tb_clock() : 0;
    int16_call();
    uint32_t clocks = cfg.time_runs ? tb_clock() - t0 : 0;
    uint32_t dos_stack_after = far_read32(psp, 0x2E);
    FarPointer dta_after = get_dta();
    image_after = image_sum();
    run_clocks += clocks;  // part of the image, so only now
    // before the log is opened again: its handle is not the run's
    if (cfg.soak) capture(soak_now);
    // only keys of its own: a test helper's spare scripted keys are not the run's
    uint8_t left = enters ? keys_left() : 0;

    uint16_t now_psp = dos_get_psp();
    uint32_t psp_after = psp_sum();
    uint16_t first = 0;
    uint16_t bad_paras = check_pattern(&first);
    uint16_t owner = far_read16((uint16_t)(psp - 1), 1);
    uint16_t size = far_read16((uint16_t)(psp - 1), 3);

    tb_log_open(log_name);
    // only now: the calls between the request and the log's open are the run's alone
    tb_memory_mode_text(mode_after);
    log_service_calls();
    log_registers("IN ", call_in);
    log_registers("OUT ", call_out);

    char what[160], *at = what;
    what[0] = 0;
    if ((uint16_t)call_out.eax != 0x3344) append(at, "AX ");
    changed_registers(at);
    if ((call_out.flags ^ call_in.flags) & kFlagsMask) append(at, "FLAGS ");
    if (call_out.ss != S || call_out.sp != (uint16_t)stub_esp) append(at, "SSSP ");
    if (stack_before != stack_after) append(at, "STACK ");
    if (now_psp != psp) append(at, "PSP ");

    put("VECTORS=");
    bool vectors_same = true;
    FarPointer hook{NEAR(hook_high), S};
    for (uint16_t v = 0; v < 0xC0; ++v) {
        FarPointer now = far_read_pointer(0, (uint16_t)(v * 4));
        if (now.off != vectors_before[v].off || now.seg != vectors_before[v].seg) {
            vectors_same = false;
            hex2((uint8_t)v);
            space();
        }
    }
    put(vectors_same ? "SAME" : "");
    nl();
    if (!vectors_same) append(at, "VECTORS ");
    put("VECHI=");
    for (uint16_t v = 0xC0; v < 0x100; ++v) {
        FarPointer now = far_read_pointer(0, (uint16_t)(v * 4));
        if (now.off != vectors_before[v].off || now.seg != vectors_before[v].seg) {
            space();
            hex2((uint8_t)v);
            put("=");
            pointer(now);
        }
    }
    nl();
    FarPointer high = vector_get(kHighVector);
    put("HIGHHOOK=");
    put(high.off == hook.off && high.seg == hook.seg ? "HOST" : "OTHER");
    nl();

    put("BLOCK=");
    if (bad_paras) {
        dec(bad_paras);
        put(" BAD FROM ");
        hex4(first);
        append(at, "BLOCK ");
    } else {
        put("OK");
    }
    nl();
    put("IMAGE=");
    put(image_before == image_after ? "OK" : "BAD");
    nl();
    if (image_before != image_after) append(at, "IMAGE ");
    put("PSPDATA=");
    put(psp_before == psp_after ? "OK" : "BAD");
    nl();
    if (psp_before != psp_after) append(at, "PSPDATA ");
    put("PSPSTACK=");
    if (svc_spoil & 0x10) {
        put("UNCHECKED");  // its ScreenService made a DOS call in between
    } else if (dos_stack_after == dos_stack_before) {
        put("SAME");
    } else {
        hex4((uint16_t)(dos_stack_after >> 16));
        put(":");
        hex4((uint16_t)dos_stack_after);
        put(" WAS ");
        hex4((uint16_t)(dos_stack_before >> 16));
        put(":");
        hex4((uint16_t)dos_stack_before);
        append(at, "PSPSTACK ");
    }
    nl();
    put("OWNER=");
    hex4(owner);
    put(" PSP=");
    hex4(psp);
    put(" CURRENT=");
    hex4(now_psp);
    put(" SIZE=");
    hex4(size);
    nl();
    if (owner != psp) append(at, "OWNER ");
    if (size != cfg.paras) append(at, "SIZE ");
    bool dta_same = dta_after.off == dta_before.off && dta_after.seg == dta_before.seg;
    put("DTA=");
    pointer(dta_after);
    put(dta_same ? " SAME" : " CHANGED");
    nl();
    if (!dta_same && cfg.dta_check) append(at, "DTA ");
    bool mode_same = tb_streq(mode_before, mode_after);
    put(mode_after);
    put(mode_same ? " SAME" : " CHANGED");
    nl();
    if (!mode_same) append(at, "ALLOC ");
    if (env_mcb) {
        put("ENVBLOCK=");
        put(!in_chain(env_mcb) ? "GONE" : far_read16(env_mcb, 1) ? "USED" : "FREE");
        put_mcb(env_mcb);
        nl();
    }
    uint16_t block = far_read16(S, 0x001E);
    put("HOSTBLOCK=");
    put(block == psp ? "SAME SEG=" : "MOVED SEG=");
    hex4(block);
    put_mcb((uint16_t)(block - 1));
    put(in_chain((uint16_t)(block - 1)) ? " CHAIN" : " NOCHAIN");
    nl();
    if (enters || left) {
        put("KEYSLEFT=");
        dec(left);
        nl();
        if (left) append(at, "KEYS ");
    }
    log_drives(false);
    // A console status check, as a host's keyboard loop makes: a Break key
    // the run left held in MS-DOS's console driver would end the host here.
    uint16_t status = 0x0B00;
    asm volatile("int $0x21" : "+a"(status)::"memory");
    put("CONSOLE=");
    hex2((uint8_t)status);
    nl();
    if (cfg.soak) {
        // the first run against the system before it, later ones against
        // the system after the first
        bool same = soak_compare(n);
        if (n == 1) {
            log_system(soak_now);
            log_blocks(soak_base, "SOAKWAS ");
            soak_base = soak_now;
        } else if (same) {
            ++soak_same;
        }
        if (n == cfg.soak_spoil) soak_spoil();
    }

    bool intact = !what[0];
    for (uint8_t pass = 0; pass < 2; ++pass) {
        put(intact ? "HOST INTACT" : "HOST CHANGED: ");
        if (!intact) emit(what, (uint16_t)(at - what - 1));
        nl();
        close_log();  // the verdict goes to the log, then to standard output
    }
    return intact;
}

}  // namespace

extern "C" uint8_t tb_main(uint16_t own_psp) {
    psp = own_psp;
    S = code_segment();
    read_settings();
    if (!tb_log_open(log_name)) return 2;

    uint16_t image_paras = (uint16_t)((NEAR(image_end) + 15) / 16);
    uint16_t least = (uint16_t)(image_paras + 0x10);
    if (cfg.paras < least) cfg.paras = least;
    if (!dos_resize(psp, cfg.paras) || (NEAR(gdata) & 15)) {
        put("SETUP FAILED\r\n");
        close_log();
        return 2;
    }
    pattern_seg = (uint16_t)(S + image_paras);
    pattern_paras = (uint16_t)(cfg.paras - least);
    lay_out_host_data();
    fill_pattern();
    svc_reply = cfg.reply;
    svc_nest = cfg.nest;
    svc_spoil = (uint8_t)env_hex("HOST_SPOIL", 0);
    spoil_seg = pattern_seg;

    FarPointer old_low = vector_get(kLowVector), old_high = vector_get(kHighVector);
    FarPointer old_first = vector_get(kFirstVector), old_last = vector_get(kLastVector);
    prev_divide = old_first;
    uint16_t f = irq_save();
    vector_set(kLowVector, FarPointer{NEAR(hook_low), S});
    vector_set(kHighVector, FarPointer{NEAR(hook_high), S});
    vector_set(kFirstVector, FarPointer{NEAR(hook_divide), S});
    vector_set(kLastVector, FarPointer{NEAR(hook_last), S});
    irq_restore(f);

    put("HOST S=");
    hex4(S);
    put(" PSP=");
    hex4(psp);
    put(" G=");
    hex4(G);
    put(" PARAS=");
    hex4(cfg.paras);
    put(" PATTERN=");
    hex4(pattern_seg);
    put(" SCREEN=");
    pointer(far_read_pointer(S, 0x72));
    put(" ID=");
    hex2(far_read8(S, (uint16_t)(NEAR(svc_entry) + 3)));
    put(" FLAGS=");
    hex2(cfg.flags);
    put(" STATION=");
    hex2(far_read8(G, 0x01FA));
    space();
    hex2(far_read8(G, 0x01FB));
    put(" REPLY=");
    hex2(cfg.reply);
    put(" DTA=");
    pointer(FarPointer{NEAR(dta_area), S});
    nl();

    // What a host does first: is the service there, and in which mode?
    load_registers(0x3353);
    int16_call();
    put("SERVICE=");
    hex4((uint16_t)call_out.eax);
    nl();
    if (env("HOST_CHECK")) service_checks(buf);
    if (env("HOST_CALLS")) plain_calls(buf);
    if (env("HOST_MODES")) read_modes(buf);
    if (cfg.free_env) free_environment();
    close_log();

    bool intact = true;
    for (uint16_t n = 1; n <= cfg.runs; ++n) {
        bool ok = run_once(n);
        runs_intact = (uint16_t)(runs_intact + ok);
        intact = ok && intact;
    }
    if (cfg.time_runs && tb_log_open(time_file)) {
        put("RUNCLOCKS=");
        dec(run_clocks);
        put(" RUNS=");
        dec(cfg.runs);
        put(" INTACT=");
        dec(runs_intact);
        nl();
        close_log();
    }
    if (cfg.soak && tb_log_open(log_name)) {
        put("SOAK RUNS=");
        dec(cfg.runs);
        put(" SAME=");
        dec(soak_same);
        nl();
        close_log();
    }

    f = irq_save();
    vector_set(kLowVector, old_low);
    vector_set(kHighVector, old_high);
    vector_set(kFirstVector, old_first);
    vector_set(kLastVector, old_last);
    irq_restore(f);
    return intact ? 0 : 1;
}
