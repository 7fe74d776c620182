// LTCHECK.EXE, the field test kit's own tool. LTEST.BAT calls it for each
// launcher run: it sets up and removes the scratch directory d:\3D, starts
// the launcher from there with the run's settings in an environment of its
// own making (the shell's may have no room for them), judges the run from
// the test-bed programs' logs, the screen and the machine's state, puts
// back what a run left resident, and keeps the tally (a batch file of DOS
// 3.3 cannot count). Every line it shows also goes to d:\LTEST.LOG, with
// the details. See testbed/kit/README.TXT.
//   LTCHECK START d: [TWO|ONE]  checks, then sets up d:\3D; returns 1 when
//                               LTEST must stop
//   LTCHECK RUN 1 d:            a hard-disk run, then its checks
//   LTCHECK RUN 2 d:            the same with station code 07
//   LTCHECK RUN LH d:           a hard-disk run with LH LAUNCH, where DOS
//                               has upper memory free; else nothing
//   LTCHECK READY DISK d:       says which disks to have ready; returns 1
//                               when no disk run was asked for
//   LTCHECK RUN DISK d:         the TwoDrive or SingleDrive run
//   LTCHECK DONE d:             removes d:\3D and shows the tally
//   LTCHECK NOTHING             does nothing: the LH run's yardstick
#include <stdint.h>

#include "console/dos.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/check_files.h"
#include "testbed/kit/ltcheck/check_programs.h"
#include "testbed/kit/ltcheck/check_resident.h"
#include "testbed/kit/ltcheck/check_screen.h"
#include "testbed/kit/ltcheck/check_upper.h"
#include "testbed/kit/ltcheck/done.h"
#include "testbed/kit/ltcheck/environment.h"
#include "testbed/kit/ltcheck/exec.h"
#include "testbed/kit/ltcheck/facts.h"
#include "testbed/kit/ltcheck/fail24.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/machine.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/scratch.h"
#include "testbed/kit/ltcheck/setup.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/kit/ltcheck/vectors.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

void log_header(const char* mode) {
    uint16_t ax = 0x2A00, cx, dx;
    asm volatile(INT21 : "+a"(ax), "=c"(cx), "=d"(dx)::INT_CLOBBERS);
    put("== LTEST ");
    put_dec(cx);
    put_char('-');
    put_two((uint8_t)(dx >> 8));
    put_char('-');
    put_two((uint8_t)dx);
    ax = 0x2C00;
    asm volatile(INT21 : "+a"(ax), "=c"(cx), "=d"(dx)::INT_CLOBBERS);
    put_char(' ');
    put_two((uint8_t)(cx >> 8));
    put_char(':');
    put_two((uint8_t)cx);
    put(", kit in ");
    put(kit);
    put(", scratch ");
    put_drive();
    put("\\3D");
    if (*mode) {
        put(", disk run ");
        put(mode);
    }
    note();

    uint16_t bx;
    ax = 0x3000;
    asm volatile(INT21 : "+a"(ax), "=b"(bx)::INT_CLOBBERS, "ecx", "edx");
    put("DOS ");
    put_dec((uint8_t)ax);
    put_char('.');
    put_two((uint8_t)(ax >> 8));
    put(" OEM ");
    put_hex(bx >> 8, 2);
    put(", BIOS date ");
    for (uint16_t i = 0; i < 8; ++i) {
        char c = (char)far_read8(0xF000, (uint16_t)(0xFFF5 + i));
        put_char(c >= ' ' && c < 0x7F ? c : '.');
    }
    put(", video mode ");
    put_hex(far_read8(0x40, 0x49), 2);
    put(", ");
    put_dec(far_read16(0x40, 0x4A));
    put(" columns");
    note();

    // The shell's environment: how full it is tells why a SET may fail.
    uint16_t shell = far_read16(tb_psp, 0x16), env = far_read16(shell, 0x2C);
    if (env && (far_read8((uint16_t)(env - 1), 0) == 'M' || far_read8((uint16_t)(env - 1), 0) == 'Z')) {
        uint16_t size = (uint16_t)(far_read16((uint16_t)(env - 1), 3) * 16), used = 0;
        while (used + 1u < size && (far_read8(env, used) || far_read8(env, (uint16_t)(used + 1)))) ++used;
        put("shell environment: ");
        put_dec(used + 1u);
        put(" of ");
        put_dec(size);
        put(" bytes used");
        note();
    }
    put("largest free memory block: ");
    put_dec(largest_free() / 64u);
    put(" KB; INT 16h ");
    put_pointer(far_read_pointer(0, 0x16 * 4));
    put(", INT 21h ");
    put_pointer(far_read_pointer(0, 0x21 * 4));
    note();
}

// The check's FAIL line so far, and the tally: LTEST stops.
static uint8_t stop() {
    finish();
    tally();
    return 1;
}

uint8_t cmd_start(const char* arg_drive, const char* arg_mode) {
    label = "setup: ";
    find_kit();
    char d = upper(arg_drive[0]);
    if (!is_drive(arg_drive)) {
        begin(false);
        put("LTEST d: [TWO|ONE] wants a drive such as C:, not \"");
        put(arg_drive);
        put("\"");
        return stop();
    }
    st.drive = d;
    uint8_t flags = 0;
    if (same_text(arg_mode, "TWO"))
        flags = 0x90;
    else if (same_text(arg_mode, "ONE"))
        flags = 0xC0;
    else if (*arg_mode) {
        begin(false);
        put("LTEST d: [TWO|ONE] - \"");
        put(arg_mode);
        put("\" is neither TWO nor ONE");
        return stop();
    }
    uint32_t cluster = 0, free_clusters = 0;
    if (!free_space((uint8_t)(d - 'A' + 1), &cluster, &free_clusters)) {
        begin(false);
        put("there is no drive ");
        put_drive();
        put(" (or it cannot be read)");
        return stop();
    }

    // A tag in d:\3D: an earlier LTEST that did not finish. Its log stays.
    static State earlier;
    on_drive(path_b, "\\3D");
    bool scratch_exists = exists(path_b);
    bool leftover = scratch_exists && read_tag(earlier);
    if (!open_log(!leftover)) {
        put("LTEST: cannot write ");
        put(path_b);
        put("; no log this time");
        show();
    }
    log_header(arg_mode);
    put("LTEST: checking LAUNCH.EXE on ");
    put_drive();
    put("; the details go to ");
    put(path_b);
    show();
    put("LTEST: should the PC hang, that is the finding: restart it, keep ");
    put(path_b);
    show();

    if (leftover) {
        bool removed = remove_scratch();
        begin(false);
        put_drive();
        put(removed ? "\\3D was left by an unfinished LTEST: removed, run LTEST again"
                    : "\\3D was left by an unfinished LTEST and cannot be removed");
        return stop();
    }
    if (scratch_exists) {
        begin(false);
        put_drive();
        put("\\3D exists (Corvista's?) and stays as it is; name another drive");
        return stop();
    }
    if (flags && (kit[0] == 'A' || kit[0] == 'B' || !kit[0])) {
        begin(false);
        put("the disk runs need A: and B:; copy the kit to a hard disk first");
        return stop();
    }
    if (flags && d <= 'B') {
        begin(false);
        put("the disk runs need the scratch directory on a hard disk, not ");
        put_drive();
        return stop();
    }

    // Every program there, and room for the copies, a swap file and logs.
    uint32_t need = 0;
    uint8_t missing = 0;
    for (auto name : kPrograms) {
        int32_t size = tb_file_size(kit_file(path_a, name));
        if (size < 0) {
            begin(false);
            put(name);
            put(" is missing from the kit in ");
            put_short(kit, 30);
            finish();
            ++missing;
            continue;
        }
        need += ((uint32_t)size + cluster - 1) / cluster;
        // the host's block goes to the swap file, about HOST.EXE's size
        if (same_text(name, "HOST.EXE")) need += ((uint32_t)size + 4096 + cluster - 1) / cluster;
    }
    if (missing) {
        tally();
        return 1;
    }
    // tag, three run logs, LTEST.LOG's growth, two directories
    need += 4 * ((8192 + cluster - 1) / cluster) + (32768 + cluster - 1) / cluster + 2;
    if (free_clusters < need) {
        begin(false);
        put_drive();
        put(" has ");
        put_dec(free_clusters * (cluster / 256) / 4);
        put(" KB free; the kit needs ");
        put_dec(need * (cluster / 256) / 4);
        put(" KB");
        return stop();
    }

    // The tag first: a run stopped from here on is recognised next time.
    on_drive(path_b, "\\3D");
    for (uint8_t i = 0; i < sizeof kMagic; ++i) st.magic[i] = kMagic[i];
    st.start_drive = dos_current_disk();
    st.disk_flags = flags;
    st.start_dir[0] = '\\';
    directory_of((uint8_t)(d - 'A' + 1), st.start_dir + 1);
    if (!make_dir(path_b)) {
        begin(false);
        put("cannot make ");
        put(path_b);
        put(" (write-protected, or its root is full?)");
        return stop();
    }
    bool ok = save_state() && make_dir(on_drive(path_a, "\\3D\\3DSYS"));
    const char* failed_name = ok ? nullptr : "LTEST.TAG";
    for (auto name : kPrograms) {
        if (!ok) break;
        static char to[80];
        join(to, path_b, name);
        ok = copy_file(kit_file(path_a, name), to) >= 0;
        if (!ok) failed_name = name;
    }
    if (!ok) {
        remove_scratch();
        begin(false);
        put("cannot copy ");
        put(failed_name);
        put(" to ");
        put_drive();
        put("\\3D (disk full?); removed it again");
        return stop();
    }
    // The snapshot every run is held to, and this check's pass, counted
    // before the tag is written.
    take_snapshot();
    ++st.passed;
    if (!save_state()) {
        --st.passed;
        remove_scratch();
        begin(false);
        put("cannot write ");
        put_drive();
        put("\\3D\\LTEST.TAG (disk full?); removed it again");
        return stop();
    }
    begin(true);
    put_drive();
    put("\\3D made, the kit's programs copied into it");
    show();
    return 0;
}

Kind kind;
uint8_t flags;
static char run_label[12] = "run n: ";

uint8_t cmd_ready_disk(const char* arg_drive) {
    if (!load(arg_drive)) return 1;
    if (!st.disk_flags) return 1;
    flags = st.disk_flags;
    if (mode_of(flags) == 1) {
        put("LTEST: a TwoDrive run next. Put the disk labelled CORVISTAPRG in B:;");
        show();
        put("LTEST: the launcher asks for QRLSWAP1 in A: (ENTER when it is in).");
    } else {
        put("LTEST: a SingleDrive run next, with the disks labelled QRLSWAP1,");
        show();
        put("LTEST: QRLSWAP2 and CORVISTAPRG: each into A: when asked, then ENTER.");
    }
    show();
    return 0;
}

uint8_t cmd_run(Kind k, const char* arg_drive) {
    if (!load(arg_drive)) return 1;
    kind = k;
    flags = k == Kind::Disk ? st.disk_flags : 0x80;
    if (!flags || (k == Kind::High && !high_run_possible())) return 0;
    uint8_t n = ++st.runs;
    run_label[4] = (char)('0' + n);
    label = run_label;
    run_settings();
    put("-- run ");
    put_dec(n);
    put(": HostFlags ");
    put_hex(flags, 2);
    if (k == Kind::High) {
        put(", LH; upper memory: ");
        put_dec(upper_free / 64u);
        put(" KB free");
    }
    note();
    save_state();
    if (k == Kind::High) lh_of_nothing();
    uint16_t env = environment_block();
    if (!env) {
        begin(false);
        put("too little memory for the run's environment");
        finish();
        save_state();
        return 0;
    }
    uint16_t env_size = far_read16((uint16_t)(env - 1), 3);
    bool started = start_run(env);
    put_back_vectors();
    for (uint8_t r = 0; r < 8; ++r) read_screen_row(r, screen[r]);
    dos_free(env);
    open_log(false);
    put("  environment: ");
    put_dec(env_size * 16u);
    put(" bytes; exit code ");
    put_hex(run_rc, 4);
    note();

    uint8_t mode = mode_of(flags);
    gather();
    check_started(started);
    check_service(flags);
    check_guest(mode);
    if (mode == 0) check_names();
    check_host();
    check_screen(mode);
    check_place(mode);
    check_resident();
    if (k == Kind::High) check_high();

    // Only the kit's programs stay for the next run.
    static char dir[80];
    on_drive(dir, "\\3D\\3DSYS");
    put("  run ");
    put_dec(n);
    put(" left:");
    clear_files(dir, false);
    on_drive(dir, "\\3D");
    clear_files(dir, true);
    note();
    save_state();
    return 0;
}

uint8_t cmd_done(const char* arg_drive) {
    bool have = load(arg_drive);
    label = "cleanup: ";
    if (!have && st.drive) {
        begin(false);
        put_drive();
        put("\\3D is left as it is: it has no tag");
        finish();
    } else if (have) {
        // away from d:\3D before it goes, back where the user was
        on_drive(path_a, st.start_dir);
        if (!dos_change_dir(path_a)) dos_change_dir(on_drive(path_a, "\\"));
        bool gone = remove_scratch();
        begin(gone);
        put_drive();
        if (gone) {
            put("\\3D removed; ");
            put_drive();
            put("\\LTEST.LOG is all that stays");
        } else {
            put("\\3D cannot be removed: please remove it by hand");
        }
        finish();
        dos_select_disk(st.start_drive);
    }

    // The failures again, since each run cleared the screen: those after
    // the last header of the log, shown (and logged) indented.
    if (st.failed && log_ok) {
        on_drive(path_b, "\\LTEST.LOG");
        uint16_t headers = 0, seen = 0;
        each_line(path_b, [&] { headers += tb_startswith(line, "== LTEST"); });
        put("LTEST: these checks failed; the details are in ");
        put(path_b);
        show();
        each_line(path_b, [&] {
            seen += tb_startswith(line, "== LTEST");
            if (seen == headers && tb_startswith(line, "FAIL  ")) {
                put("  ");
                put(line + 6);
                show();
            }
        });
    }
    tally();
    return st.failed ? 1 : 0;
}

}  // namespace ltcheck

extern "C" uint8_t tb_main(uint16_t) {
    using namespace ltcheck;
    static char words[3][16];
    const char* p = tb_tail();
    for (uint8_t w = 0; w < 3; ++w) {
        while (*p == ' ' || *p == '\t') ++p;
        uint8_t n = 0;
        while (*p && *p != ' ' && *p != '\t') {
            if (n + 1u < sizeof words[w]) words[w][n++] = *p;
            ++p;
        }
        words[w][n] = 0;
    }
    if (same_text(words[0], "NOTHING")) return 0;
    fail_critical_errors();
    const char* what = words[1];
    if (same_text(words[0], "START")) return cmd_start(what, words[2]);
    if (same_text(words[0], "READY") && same_text(what, "DISK")) return cmd_ready_disk(words[2]);
    if (same_text(words[0], "RUN")) {
        if (same_text(what, "1")) return cmd_run(Kind::Plain, words[2]);
        if (same_text(what, "2")) return cmd_run(Kind::Station, words[2]);
        if (same_text(what, "LH")) return cmd_run(Kind::High, words[2]);
        if (same_text(what, "DISK")) return cmd_run(Kind::Disk, words[2]);
    }
    if (same_text(words[0], "DONE")) return cmd_done(what);
    tb_puts("LTCHECK is LTEST.BAT's tool: START d: [TWO|ONE], RUN 1|2|LH|DISK d:, READY DISK d:, DONE d:\r\n");
    return 1;
}
