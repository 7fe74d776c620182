// Stand-in for the guest program C3.VKT: logs what it was started with and
// what its own creates and opens leave in its buffers, then misbehaves on
// request, as a real guest might. The log is written once, at the end.
//   GUEST_LOG      log file (default C:\GUEST.LOG)
//   GUEST_MARK     logged as MARK=, to show whose environment it got
//   GUEST_FILES    "O2 C:\3D\DEF_DATA.3D,C def_data.3d": O<hex mode> opens,
//                  C creates (CX = 0); each handle is closed again
//   GUEST_DO       words: VEC (sets 60h and F1h to C3C3:00nn and leaves
//                  them), SHORT / REPLACE (cuts the hard-disk swap file to
//                  16 bytes / overwrites its first 256 bytes), TSR (ends
//                  with 31h, keeping its block), LINKUMB / UNLINKUMB /
//                  LASTFIT / UMBFIRST (links or unlinks the UMBs, sets
//                  last-fit or high-then-low first-fit allocation, and
//                  leaves it so), BARENAME (cuts the name behind its
//                  environment to the file's, as MS-DOS 4.00 keeps the
//                  name EXEC got, which the launcher gives from the
//                  guest's directory), KEY (says so on standard output
//                  and waits for a key through DOS, the log so far
//                  written first: a Break key that ends the guest there
//                  leaves "KEY WAIT" last)
//   GUEST_STATION  the two characters of the swap file's station code
#include "console/cpu.h"
#include "testbed/guest/out.h"
#include "testbed/lib/tb.h"

extern "C" uint8_t dos_key_wait();

static char buf[128];
static char log_path[80];
static char name[80];

static bool has_word(const char* list, const char* word) {
    for (const char* p = list; *p;) {
        while (*p == ' ') ++p;
        const char* w = word;
        while (*w && *p == *w) ++p, ++w;
        if (!*w && (*p == ' ' || !*p)) return true;
        while (*p && *p != ' ') ++p;
    }
    return false;
}

static void log_env_path(bool bare) {
    uint16_t env = tb_env_segment(), at = 0;
    while (far_read8(env, at) || far_read8(env, (uint16_t)(at + 1))) ++at;
    if (bare) {
        uint16_t from = (uint16_t)(at + 4), name = from;
        for (uint16_t i = from; far_read8(env, i); ++i)
            if (far_read8(env, i) == '\\' || far_read8(env, i) == ':') name = (uint16_t)(i + 1);
        uint8_t c;
        do far_write8(env, from++, c = far_read8(env, name++));
        while (c);
    }
    out("PROGRAM=");
    out_far_string(env, (uint16_t)(at + 4));
    out_nl();
}

static void log_vector(const char* label, uint8_t n) {
    FarPointer v = far_read_pointer(0, (uint16_t)(n * 4));
    out(label);
    out_hex(v.seg, 4);
    out(":");
    out_hex(v.off, 4);
}

static void log_cwd() {
    static char dir[68];
    uint16_t ax = 0x4700;
    asm volatile("int $0x21" : "+a"(ax) : "d"(0), "S"(dir) : "memory", "cc");
    out("CWD=");
    out_char((char)('A' + dos_current_disk()));
    out(":\\");
    out(dir);
    out_nl();
}

// One create or open; the name is logged from the buffer DOS was given.
static void file_call(uint16_t ax, const char* op) {
    bool cf;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "c"(0), "d"(name) : "memory");
    out("FILE ");
    out(op);
    out(" ");
    out(name);
    out(" AX=");
    out_hex(ax, 4);
    out(cf ? " CF=1" : " CF=0");
    out_nl();
    if (!cf) dos_close(ax);
}

static void file_list(const char* p) {
    while (*p) {
        char op[8] = {};
        for (uint8_t n = 0; *p && *p != ' '; ++p)
            if (n < 7) op[n++] = *p;
        while (*p == ' ') ++p;
        uint16_t n = 0;
        while (*p && *p != ',' && n + 1u < sizeof name) name[n++] = *p++;
        name[n] = 0;
        if (*p == ',') ++p;
        if (op[0] == 'C') file_call(0x3C00, op);
        else if (op[0] == 'O') file_call((uint16_t)(0x3D00 | (tb_parse_hex(op + 1) & 0xFF)), op);
    }
}

// 21h/58h: AL = 0 get strategy, 1 set it, 2 get the UMB link, 3 set it.
static bool memory_call(uint8_t al, uint16_t bx, uint16_t* ax_out) {
    bool cf;
    uint16_t ax = (uint16_t)(0x5800 | al);
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax), "+b"(bx) : : "memory");
    *ax_out = ax;
    return !cf;
}

// "ALLOC=0000 UMB=00": the strategy and the UMB link as this guest finds
// them (what an earlier guest left, or the launcher put back).
static void log_memory_state(const char* tag) {
    uint16_t ax;
    out(tag);
    out("ALLOC=");
    if (!memory_call(0, 0, &ax)) out("ERR");
    out_hex(ax, 4);
    out(" UMB=");
    if (!memory_call(2, 0, &ax)) out("ERR");
    out_hex(ax, 2);
    out_nl();
}

// A guest that leaves the allocator in another state: "LINKUMB CF=0
// AX=xxxx" with what DOS returned.
static void set_memory(const char* word, uint8_t al, uint16_t bx) {
    uint16_t ax;
    bool ok = memory_call(al, bx, &ax);
    out(word);
    out(ok ? " CF=0 AX=" : " CF=1 AX=");
    out_hex(ax, 4);
    out_nl();
}

static void change_vectors() {
    log_vector("VEC 60=", 0x60);
    log_vector(" F1=", 0xF1);
    out_nl();
    irq_disable();
    far_write_pointer(0, 0x60 * 4, FarPointer{0x0060, 0xC3C3});
    far_write_pointer(0, 0xF1 * 4, FarPointer{0x00F1, 0xC3C3});
    irq_enable();
}

static void spoil_swap_file(bool shorten) {
    char path[] = "\\3D\\3DSYS\\SWAP___.VKT";
    if (tb_getenv("GUEST_STATION", buf, sizeof buf) && buf[0] && buf[1]) {
        path[15] = buf[0];
        path[16] = buf[1];
    }
    out(shorten ? "SHORT " : "REPLACE ");
    out(path);
    uint16_t h, moved;
    bool ok = dos_open(path, 2, &h);
    if (ok) {
        static uint8_t junk[256];
        for (auto& b : junk) b = 0x5A;
        uint16_t ax = 0x4200, dx = shorten ? 16 : 0;
        asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : "b"(h), "c"(0) : "memory", "cc");
        // A write of 0 bytes cuts the file at the position.
        ok = dos_write(h, shorten ? 0 : sizeof junk, code_segment(), NEAR(junk), &moved);
        dos_close(h);
    }
    out(ok ? " OK" : " FAIL");
    out_nl();
}

extern "C" uint8_t tb_main(uint16_t psp) {
    if (!tb_getenv("GUEST_LOG", log_path, sizeof log_path)) {
        const char def[] = "C:\\GUEST.LOG";
        for (uint16_t i = 0; i < sizeof def; ++i) log_path[i] = def[i];
    }

    uint8_t len = far_read8(psp, 0x80);
    out("TAIL=");
    out_bytes(psp, 0x80, (uint16_t)(len < 126 ? len + 2 : 128));
    out_nl();
    if (tb_getenv("GUEST_MARK", buf, sizeof buf)) {
        out("MARK=");
        out(buf);
    } else {
        out("NOMARK");
    }
    out_nl();
    static char todo[64];
    if (!tb_getenv("GUEST_DO", todo, sizeof todo)) todo[0] = 0;
    log_env_path(has_word(todo, "BARENAME"));
    out("FCB1=");
    out_bytes(psp, 0x5C, 12);
    out_nl();
    out("FCB2=");
    out_bytes(psp, 0x6C, 12);
    out_nl();
    out("PARENT=");
    out_hex(far_read16(psp, 0x16), 4);
    out(" PSP=");
    out_hex(psp, 4);
    out_nl();
    log_cwd();
    log_vector("INT21=", 0x21);
    log_vector(" INT16=", 0x16);
    out_nl();
    out("ENV=");
    out_hex(far_read16(psp, 0x2C), 4);
    out_nl();
    log_memory_state("");

    if (tb_getenv("GUEST_FILES", buf, sizeof buf)) file_list(buf);

    bool leaves = false;
    const struct {
        const char* word;
        uint8_t al;
        uint16_t bx;
    } memory_modes[] = {{"LINKUMB", 3, 1}, {"UNLINKUMB", 3, 0}, {"LASTFIT", 1, 2}, {"UMBFIRST", 1, 0x80}};
    for (const auto& m : memory_modes)
        if (has_word(todo, m.word)) set_memory(m.word, m.al, m.bx), leaves = true;
    if (leaves) log_memory_state("LEAVES ");
    if (has_word(todo, "VEC")) change_vectors();
    if (has_word(todo, "SHORT")) spoil_swap_file(true);
    if (has_word(todo, "REPLACE")) spoil_swap_file(false);
    if (has_word(todo, "KEY")) {
        out("KEY WAIT");
        out_nl();
        out_flush(log_path);
        tb_puts("C3.VKT waits for a key\r\n");
        uint8_t key = dos_key_wait();
        out("KEY=");
        out_hex(key, 2);
        out_nl();
    }
    if (has_word(todo, "TSR")) {
        out("TSR");
        out_nl();
        out_flush(log_path);
        uint16_t keep = far_read16((uint16_t)(psp - 1), 3);
        asm volatile("int $0x21" ::"a"(0x3100), "d"(keep));
    }
    out("EXIT");
    out_nl();
    out_flush(log_path);
    return 0;
}
