// Test driver for the swap store: the real console, file and swap code on a
// block of its own, with the run's settings from the command line (after
// the words of the SWAPDRV variable, for lines too long for a tail):
//   P=hhhh  block size in paragraphs (hex)      F=hh   host flags (hex)
//   S=xy    station code, S=0 for none          D=x    system drive letter
//   K=hhhh,...  keys put in the BIOS buffer at the start (AX values);
//           the key still waiting after the swap-out is reported
//   between swap-out and swap-in, in order:
//     R=old,new  rename     C=from,to  copy over    X=name  delete
//   O       swap out only                    NAMES  print the swap names first
//   SUM     print the check of the pattern, in the swap's pieces, only
//           (SUM FF: of FFh bytes; SUM ONE=v: of a block with one word v
//           and the rest 0, once for each word of the block)
//   BENCH=n swap out and in n times, print BIOS ticks (CLOCK: also the
//           timer chip's clocks, tb_clock(), for the period PC)
//   FILE    the single-handle file rules step by step on C:\F.TMP
//   CONSOLE the standby screens, the program-disk prompt and a report
// It fills the block with a pattern, swaps out, overwrites, frees and
// allocates the block again, swaps in, deletes the swap file and compares.
#include "console/cpu.h"
#include "console/file.h"
#include "console/screen.h"
#include "console/state.h"
#include "host/state.h"
#include "swaprun/checksum.h"
#include "swaprun/plan.h"
#include "swaprun/state.h"
#include "swaprun/swap.h"
#include "testbed/lib/tb.h"

static char words[400];
static const char* word_at[24];
static uint8_t word_count;

static void split_words(const char* from) {
    static uint16_t used;
    while (*from && word_count < 24) {
        while (*from == ' ') ++from;
        if (!*from) break;
        word_at[word_count++] = words + used;
        while (*from && *from != ' ' && used < sizeof words - 2) words[used++] = *from++;
        words[used++] = 0;
    }
}

static const char* option(const char* key) {
    for (uint8_t i = 0; i < word_count; ++i)
        if (tb_startswith(word_at[i], key)) return word_at[i] + tb_strlen(key);
    return nullptr;
}

// Word j of the block; neighbours and words 128 KB apart differ.
static uint16_t pattern(uint32_t j, uint16_t salt) {
    return (uint16_t)(j * 40503u + (j >> 16) * 12345u + salt);
}

static void fill(uint16_t seg, uint16_t paras, uint16_t salt) {
    uint32_t j = 0;
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2) far_write16((uint16_t)(seg + p), k, pattern(j++, salt));
}

static void fill_ff(uint16_t seg, uint16_t paras) {
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2) far_write16((uint16_t)(seg + p), k, 0xFFFF);
}

// Byte offset of the first word that differs, or -1.
static int32_t compare(uint16_t seg, uint16_t paras, uint16_t salt) {
    uint32_t j = 0;
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2, ++j)
            if (far_read16((uint16_t)(seg + p), k) != pattern(j, salt)) return (int32_t)(j * 2);
    return -1;
}

static void stuff_keys(const char* list) {
    while (*list) {
        uint16_t cx = (uint16_t)tb_parse_hex(list), ax = 0x0500;
        asm volatile("int $0x16" : "+a"(ax) : "c"(cx) : "memory", "cc");
        while (*list && *list != ',') ++list;
        if (*list) ++list;
    }
}

// "a,b" into two strings; b points into a static copy.
static const char* second(const char* pair, char* first, uint16_t size) {
    uint16_t n = 0;
    while (*pair && *pair != ',' && n + 1 < size) first[n++] = *pair++;
    first[n] = 0;
    return *pair ? pair + 1 : pair;
}

static bool rename_file(const char* from, const char* to) {
    bool cf;
    uint16_t ax = 0x5600;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "d"(from), "D"(to) : "memory");
    return !cf;
}

static bool copy_file(const char* from, const char* to) {
    static uint8_t buf[512];
    uint16_t in, out, n, w;
    if (!dos_open(from, 0, &in)) return false;
    if (!dos_create(to, &out)) {
        dos_close(in);
        return false;
    }
    bool ok = true;
    while (ok && dos_read(in, sizeof buf, code_segment(), NEAR(buf), &n) && n)
        ok = dos_write(out, n, code_segment(), NEAR(buf), &w) && w == n;
    dos_close(out);
    dos_close(in);
    return ok;
}

static void between() {
    static char a[64];
    for (uint8_t i = 0; i < word_count; ++i) {
        const char* w = word_at[i];
        bool done = true;
        if (tb_startswith(w, "R=")) done = rename_file(a, second(w + 2, a, sizeof a));
        else if (tb_startswith(w, "C=")) done = copy_file(a, second(w + 2, a, sizeof a));
        else if (tb_startswith(w, "X=")) dos_delete(w + 2);
        if (!done) {
            tb_puts("ACTION FAILED ");
            tb_puts(w);
            tb_nl();
        }
    }
}

static void line(const char* key, uint32_t v, uint8_t digits) {
    tb_puts(key);
    tb_hex(v, digits);
    tb_nl();
}

static void check_line(const char* key, const SwapCheck& c) {
    tb_puts(key);
    tb_hex(c.sum1, 8);
    tb_puts(",");
    tb_hex(c.sum2, 8);
    tb_nl();
}

static SwapCheck check_of(uint16_t seg, uint16_t paras) {
    SwapCheck c{};
    for (uint32_t left = (uint32_t)paras << 4; left;) {
        uint16_t n = piece_size(left);
        checksum_add(c, seg, (uint16_t)(n >> 4));
        left -= n;
        seg = (uint16_t)(seg + kPieceParas);
    }
    return c;
}

// The check of a block that is 0 but for one word v, for each word in turn.
static void check_each_word(uint16_t seg, uint16_t paras, uint16_t v) {
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2) far_write16((uint16_t)(seg + p), k, 0);
    for (uint16_t p = 0; p < paras; ++p)
        for (uint16_t k = 0; k < 16; k += 2) {
            far_write16((uint16_t)(seg + p), k, v);
            check_line("SUM=", check_of(seg, paras));
            far_write16((uint16_t)(seg + p), k, 0);
        }
}

static void report_bytes(uint16_t seg, uint16_t paras) {
    int32_t at = compare(seg, paras, 0x1234);
    if (at < 0) tb_puts("BYTES=EQUAL\r\n");
    else line("BYTES=DIFFER AT ", (uint32_t)at, 6);
}

// The key that waits in the BIOS buffer now, left there.
static void report_key_left() {
    bool zf;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccz"(zf), "+a"(ax)::"memory");
    if (zf) tb_puts("KEYLEFT=NONE\r\n");
    else line("KEYLEFT=", ax, 4);
}

static uint32_t bios_ticks() {
    uint32_t t;
    do t = far_read32(0x40, 0x6C);
    while (t != far_read32(0x40, 0x6C));
    return t;
}

// Kept until the end, so that no Write of the report comes between the
// steps' own calls.
static char report[400];
static uint16_t report_used;

static void keep(const char* text) {
    while (*text && report_used < sizeof report) report[report_used++] = *text++;
}

static void keep_hex(uint16_t v) {
    char h[5];
    for (int i = 0; i < 4; ++i) h[i] = "0123456789ABCDEF"[v >> (12 - 4 * i) & 15];
    h[4] = 0;
    keep(h);
}

// `moved` is read here, after the call in the argument list has been made.
static void file_step(char step, bool ok, const uint16_t* moved) {
    char name[2] = {step, 0};
    keep("STEP ");
    keep(name);
    keep(ok ? " OK " : " FAILED ");
    keep_hex(*moved);
    keep(" HANDLE=");
    keep_hex(console_state.current_handle);
    keep("\r\n");
}

// Each step's result, bytes moved (FFFF: untouched) and the slot after it;
// the helper's log shows which steps reached DOS.
static void file_rules(uint16_t seg) {
    alignas(16) static char buf[64];
    uint16_t n = 0xFFFF, zero = 0, at = (uint16_t)(code_segment() + NEAR(buf) / 16);
    const char* name = "C:\\F.TMP";
    file_step('a', file_create(name), &n);
    file_step('b', file_write(0, seg, &n), &n);
    file_step('c', file_write(32, seg, &n), &n);  // a SHORTWRITE may cut it
    n = 0xFFFF;
    file_step('d', file_write(16, seg, &n), &n);
    file_close();
    file_step('e', true, &zero);
    file_close();
    file_step('f', true, &zero);
    n = 0xFFFF;
    file_step('g', file_write(16, seg, &n), &n);
    file_step('h', file_open("C:\\NOPE.TMP"), &n);
    file_step('i', file_open(name), &n);
    file_step('j', file_read(0, at, &n), &n);
    file_step('k', file_read(64, at, &n), &n);
    n = 0xFFFF;
    file_step('l', file_read(64, at, &n), &n);
    file_close();
    file_step('m', file_read(64, at, &n), &n);
    tb_write(report, report_used);
}

// The screen is filled and the cursor put elsewhere first, so that the
// clearing shows in video memory (the messages go to the redirected output).
static void console_calls() {
    for (uint16_t i = 0; i < 80 * 25 * 2; i += 2) far_write16(0xB800, i, 0x1F58);
    bios_set_cursor(0, 0x0A0A);
    show_standby(console_state.msg.running);
    uint16_t at = 0;
    while (at < 80 * 25 * 2 && far_read16(0xB800, at) == 0x0720) at += 2;
    line("SCREEN=", at, 4);
    line("CURSOR=", far_read16(0x40, 0x50), 4);
    ask_for_disk(DiskPrompt::Program, swap_mode());
    report_and_wait(console_state.msg.error_running);
    show_standby(console_state.msg.returning);
}

static void print_names() {
    tb_puts("NAMES=");
    tb_puts(swaprun_names.hd_swap_name);
    tb_puts(" ");
    tb_puts(swaprun_names.floppy_swap1);
    tb_puts(" ");
    tb_puts(swaprun_names.floppy_swap2);
    tb_nl();
}

static void settings() {
    const char* v;
    if ((v = option("F="))) host_state.host_flags = (uint8_t)tb_parse_hex(v);
    if ((v = option("S="))) swaprun_state.station_id = v[0] == '0' && !v[1] ? 0 : (uint16_t)(v[0] | v[1] << 8);
    swaprun_state.system_drive = (uint16_t)('A' + dos_current_disk());
    if ((v = option("D="))) swaprun_state.system_drive = (uint8_t)v[0];
}

extern "C" uint8_t tb_main(uint16_t) {
    static char env[200];
    if (tb_getenv("SWAPDRV", env, sizeof env)) split_words(env);
    split_words(tb_tail());
    settings();
    const char* v = option("P=");
    uint16_t paras = v ? (uint16_t)tb_parse_hex(v) : 0x100, seg;
    if (!dos_allocate(paras ? paras : 1, &seg)) {
        tb_puts("NO MEMORY\r\n");
        return 1;
    }
    fill(seg, paras, 0x1234);
    if ((v = option("K="))) stuff_keys(v);
    if (option("CONSOLE")) {
        console_calls();
        return 0;
    }
    if (option("FILE")) {
        file_rules(seg);
        return 0;
    }
    if (option("SUM")) {
        if ((v = option("ONE="))) check_each_word(seg, paras, (uint16_t)tb_parse_hex(v));
        else {
            if (option("FF")) fill_ff(seg, paras);
            check_line("SUM=", check_of(seg, paras));
        }
        return 0;
    }
    stamp_swap_names();
    if (option("NAMES")) print_names();
    if ((v = option("BENCH="))) {
        bool clock = option("CLOCK") != nullptr;
        uint32_t n = tb_parse_dec(v), c0 = clock ? tb_clock() : 0, t0 = bios_ticks();
        for (uint32_t i = 0; i < n; ++i) {
            if (!swap_out(seg, paras)) return 2;
            swap_in(seg, paras);
            delete_swap();
        }
        uint32_t clocks = clock ? tb_clock() - c0 : 0;
        line("TICKS=", bios_ticks() - t0, 8);
        if (clock) {
            tb_puts("CLOCKS=");
            tb_dec(clocks);
            tb_nl();
        }
        report_bytes(seg, paras);
        return 0;
    }
    bool ok = swap_out(seg, paras);
    tb_puts(ok ? "OUT=OK\r\n" : "OUT=FAILED\r\n");
    line("HANDLE=", console_state.current_handle, 4);
    report_key_left();
    if (!ok || option("O")) {
        report_bytes(seg, paras);
        return 0;
    }
    check_line("PART1=", swaprun_state.part_sum[0]);
    check_line("PART2=", swaprun_state.part_sum[1]);
    fill(seg, paras, 0x5A5A);
    dos_free(seg);
    uint16_t again;
    if (!dos_allocate(paras ? paras : 1, &again) || again != seg) {
        tb_puts("REALLOCATED ELSEWHERE\r\n");
        return 1;
    }
    between();
    swap_in(seg, paras);
    delete_swap();
    tb_puts("IN=DONE\r\n");
    line("HANDLE=", console_state.current_handle, 4);
    report_bytes(seg, paras);
    return 0;
}
