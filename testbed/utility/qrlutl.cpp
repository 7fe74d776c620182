// Stand-in for the utility program: logs what it was given, optionally runs
// a program named on its command line ("/RUN NAME rest"), and exits with
// UTIL_RC (default 0).
//   UTIL_LOG   log file (default C:\UTIL.LOG)
//   UTIL_PEEK  hex offset in the parent's image: log the SS and SP words there
//   UTIL_MODE  "ss:l" (hex): the allocation strategy and the UMB link to set
//              before the program named is started (high memory only with
//              the UMBs linked, 40:1, loads it high), put back after it ends
//   UTIL_LEAVE "ss:l": the same set after the program has ended and left so,
//              as a utility that changes the mode for good would
#include "testbed/lib/tb.h"

static char buf[128];

static void log_environment_path() {
    uint16_t env = tb_env_segment(), at = 0;
    while (far_read8(env, at) || far_read8(env, (uint16_t)(at + 1))) ++at;
    // at stands on the first of the two NULs; 4 skips both and the count word before the program's
    // path. After "A=1" the NULs are at 3 and 4, the path at 7.
    at = (uint16_t)(at + 4);
    tb_puts("PROGRAM=");
    for (uint8_t c; (c = far_read8(env, at)) != 0; ++at) tb_write(&c, 1);
    tb_nl();
}

static uint16_t run_named_program(const char* tail) {
    // tail: "NAME rest"
    static char name[80];
    static uint8_t child_tail[128];
    uint16_t n = 0;
    while (*tail && *tail != ' ' && n < sizeof(name) - 1) name[n++] = *tail++;
    name[n] = 0;
    // tail now starts at the blank behind the name, and the child gets that blank too: "X.EXE /A"
    // leaves a tail of length 3.
    uint16_t len = 0;
    // At most 126 characters, so that length byte, text and CR just fill the 128 bytes.
    while (tail[len] && len < 126) {
        child_tail[1 + len] = (uint8_t)tail[len];
        ++len;
    }
    child_tail[0] = (uint8_t)len;
    child_tail[1 + len] = '\r';
    uint16_t code = 0xFFFF;
    bool started = tb_exec(name, tb_env_segment(), child_tail, &code);
    tb_puts(started ? "RAN " : "RUNFAIL ");
    tb_puts(name);
    tb_puts(" RC=");
    tb_dec(code & 0xFF);
    tb_nl();
    return code;
}

extern "C" uint8_t tb_main(uint16_t psp) {
    if (!tb_getenv("UTIL_LOG", buf, sizeof buf)) {
        const char def[] = "C:\\UTIL.LOG";
        for (uint16_t i = 0; i < sizeof def; ++i) buf[i] = def[i];
    }
    tb_log_open(buf);

    uint8_t len = far_read8(psp, 0x80);
    tb_puts("TAIL=");
    tb_hexbytes(psp, 0x80, (uint16_t)(len < 127 ? len + 2 : 128));
    tb_nl();
    log_environment_path();
    tb_puts("FCB1=");
    tb_hexbytes(psp, 0x5C, 12);
    tb_nl();
    tb_puts("FCB2=");
    tb_hexbytes(psp, 0x6C, 12);
    tb_nl();

    uint16_t parent = far_read16(psp, 0x16);
    tb_puts("PARENT=");
    tb_hex(parent, 4);
    tb_puts(" BLOCK=");
    tb_dec(far_read16((uint16_t)(parent - 1), 3));
    tb_puts(" PSP=");
    tb_hex(psp, 4);
    tb_nl();
    FarPointer v16 = far_read_pointer(0, 0x58);
    tb_puts("INT16=");
    tb_hex(v16.seg, 4);
    tb_puts(":");
    tb_hex(v16.off, 4);
    tb_nl();
    if (tb_getenv("UTIL_PEEK", buf, sizeof buf)) {
        uint16_t off = (uint16_t)tb_parse_hex(buf);
        uint16_t image = (uint16_t)(parent + 0x10);
        tb_puts("PEEK SS=");
        tb_hex(far_read16(image, off), 4);
        tb_puts(" SP=");
        tb_hex(far_read16(image, (uint16_t)(off + 2)), 4);
        tb_puts(" IMAGE=");
        tb_hex(image, 4);
        tb_nl();
    }

    const char* tail = tb_tail();
    while (*tail == ' ') ++tail;
    if (tb_startswith(tail, "/RUN ")) {
        static uint8_t link = 0xFF, strategy = 0xFF;
        bool set = tb_getenv("UTIL_MODE", buf, sizeof buf);
        if (set) {
            link = dos_memory_mode(0x5802, 0);
            strategy = dos_memory_mode(0x5800, 0);
            tb_puts(tb_set_memory_mode(buf) ? "MODE SET " : "MODE REFUSED ");
            tb_memory_mode_text(buf);
            tb_puts(buf);
            tb_nl();
        }
        run_named_program(tail + 5);
        // FF (not read, or refused) sets nothing
        dos_set_memory_mode(0x5803, link);
        dos_set_memory_mode(0x5801, strategy);
        if (tb_getenv("UTIL_LEAVE", buf, sizeof buf)) {
            tb_puts(tb_set_memory_mode(buf) ? "MODE LEFT " : "MODE LEFT REFUSED ");
            tb_memory_mode_text(buf);
            tb_puts(buf);
            tb_nl();
        }
    }

    uint8_t rc = 0;
    if (tb_getenv("UTIL_RC", buf, sizeof buf)) rc = (uint8_t)tb_parse_dec(buf);
    tb_puts("EXIT ");
    tb_dec(rc);
    tb_nl();
    tb_log_close();
    return rc;
}
