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

Facts facts;

// The run's log, into the kit's log line by line, picking up what it says.
template <typename F>
static bool read_log(const char* name, F pick) {
    on_drive(path_a, "\\3D\\");
    join(path_a, path_a, name);
    return each_line(path_a, [&] {
        put("  ");
        put(name);
        put("| ");
        put(line);
        note();
        pick();
    });
}

static bool after(const char* prefix, char* into) {
    if (!tb_startswith(line, prefix)) return false;
    copy_text(into, line + tb_strlen(prefix), 80);
    return true;
}

void gather() {
    facts.util_log = read_log("U.LOG", [] {
        static char v[80];
        after("PROGRAM=", facts.util_program);
        if (after("PARENT=", v)) facts.util_parent = (uint16_t)tb_parse_hex(v);
        if (tb_startswith(line, "RAN HOST.EXE")) facts.util_ran = true;
        if (tb_startswith(line, "RUNFAIL")) facts.util_runfail = true;
        if (tb_startswith(line, "EXIT")) facts.util_exit = true;
    });
    facts.host_log = read_log("H.LOG", [] {
        static char v[80];
        if (!facts.service_seen && after("SERVICE=", v)) {
            facts.service_seen = true;
            facts.service = (uint16_t)tb_parse_hex(v);
        }
        if (tb_startswith(line, "SETUP FAILED")) facts.host_setup_failed = true;
        if (tb_startswith(line, "HOST INTACT") || tb_startswith(line, "HOST CHANGED"))
            copy_text(facts.verdict, line, 80);
    });
    facts.guest_log = read_log("G.LOG", [] {
        after("PROGRAM=", facts.guest_program);
        after("CWD=", facts.guest_cwd);
        static char v[80];
        if (after("PARENT=", v)) facts.guest_parent = (uint16_t)tb_parse_hex(v);
        if (tb_startswith(line, "EXIT")) facts.guest_exit = true;
    });
}

void check_started(bool started) {
    // 4Dh: AH 1 for an end by ^C, 2 by a critical error; AL the code
    bool returned_1 = (run_rc & 0xFF) == 1, ended = (run_rc >> 8) == 1 || (run_rc >> 8) == 2;
    on_drive(path_a, "\\3D\\QRLUTL.EXE");
    bool kit_utility = same_place(facts.util_program, path_a);
    bool ok = started && facts.util_log && kit_utility && facts.util_ran && facts.util_exit && !returned_1 && !ended;
    begin(ok);
    if (!started) {
        put(kind == Kind::High ? "the shell (COMSPEC) for LH could not be started" : "LAUNCH.EXE could not be started");
    } else if (!facts.util_log) {
        put("LAUNCH.EXE did not start QRLUTL.EXE (no U.LOG)");
    } else if (!facts.util_program[0]) {
        put("QRLUTL.EXE did not finish (its U.LOG is empty)");
    } else if (!kit_utility) {
        put("LAUNCH.EXE started ");
        put_short(facts.util_program, 24);
        put(", not the kit's");
    } else if (facts.util_runfail || !facts.util_ran) {
        put("QRLUTL.EXE could not start HOST.EXE");
    } else if (!facts.util_exit) {
        put("QRLUTL.EXE did not come back from HOST.EXE");
    } else if (ended) {
        put(run_rc >> 8 == 1 ? "LAUNCH.EXE was ended by the Break key" : "LAUNCH.EXE was ended at a critical error");
    } else if (returned_1) {
        put("LAUNCH.EXE returned 1 although it started QRLUTL.EXE");
    } else {
        put("LAUNCH.EXE started QRLUTL.EXE, which started HOST.EXE");
    }
    finish();
}

void check_service(uint8_t flags) {
    uint16_t expected = !(flags & 0x80) ? 0x3353 : mode_of(flags) == 0 ? 0x5348 : 0x5346;
    bool ok = facts.host_log && !facts.host_setup_failed && facts.service_seen && facts.service == expected;
    begin(ok);
    if (!facts.host_log) {
        put("HOST.EXE did not start (no H.LOG)");
    } else if (facts.host_setup_failed || !facts.service_seen) {
        put("HOST.EXE could not set itself up (too little memory?)");
    } else {
        put(ok ? "the launcher answered the service check (" : "the service check gave ");
        put_hex(facts.service, 4);
        if (!ok) {
            put(", not ");
            put_hex(expected, 4);
        } else {
            put(")");
        }
    }
    finish();
}

void check_guest(uint8_t mode) {
    static char program[24], dir[8];
    if (mode == 0) {
        on_drive(program, "\\3D\\C3.VKT");
        on_drive(dir, "\\3D");
    } else {
        copy_text(program, "A:\\3D\\C3.VKT", sizeof program);
        copy_text(dir, "A:\\3D", sizeof dir);
        if (mode == 1) program[0] = dir[0] = 'B';
    }
    bool right = same_place(facts.guest_program, program) && same_text(facts.guest_cwd, dir);
    bool ok = facts.guest_log && right && facts.guest_exit;
    begin(ok);
    if (!facts.guest_log) {
        put("the guest did not run (no G.LOG)");
    } else if (!right) {
        put("the guest ran as ");
        put_short(facts.guest_program, 24);
        put(" in ");
        put_short(facts.guest_cwd, 12);
        finish();
        put("  expected: ");
        put(program);
        put(" in ");
        put(dir);
        note();
        return;
    } else {
        put("the guest ");
        put(program);
        put(ok ? " ran in " : " did not finish in ");
        put(dir);
    }
    finish();
}

void check_host() {
    bool ok = tb_streq(facts.verdict, "HOST INTACT");
    begin(ok);
    if (ok)
        put("the host came back unchanged (HOST INTACT)");
    else if (!facts.verdict[0])
        put("the host did not come back (no verdict in H.LOG)");
    else {
        put("the host came back changed:");
        put_short(facts.verdict + 13, 34);
    }
    finish();
}

// The guest creates DEF_DATA.3D and 3DCONFIG.3DS; with a station code the
// launcher's file filter puts it into both names.
void check_names() {
    static char station[4] = "07", stamped[2][16];
    bool coded = kind == Kind::Station;
    const char* plain[2] = {"DEF_DATA.3D", "3DCONFIG.3DS"};
    copy_text(stamped[0], "DE__DATA.3D", 16);
    copy_text(stamped[1], "3DCONF__.3DS", 16);
    stamped[0][2] = stamped[1][6] = station[0];
    stamped[0][3] = stamped[1][7] = station[1];
    bool ok = true;
    static char made[40];
    made[0] = 0;
    uint8_t m = 0;
    for (uint8_t i = 0; i < 2; ++i) {
        for (uint8_t k = 0; k < 2; ++k) {
            const char* name = k ? stamped[i] : plain[i];
            if (k && !coded) continue;
            on_drive(path_a, "\\3D\\");
            join(path_a, path_a, name);
            bool there = exists(path_a);
            if (there != (coded == (k == 1))) ok = false;
            if (there && m + 14u < sizeof made) {
                if (m) made[m++] = ' ';
                copy_text(made + m, name, (uint16_t)(sizeof made - m));
                m = (uint8_t)tb_strlen(made);
            }
        }
    }
    begin(ok);
    if (ok && coded) {
        put("the guest's files got station code ");
        put(station);
        put(": ");
        put(made);
    } else if (ok) {
        put("the guest's files kept their names (no station code)");
    } else if (coded) {
        put("station code ");
        put(station);
        put(" missing: the guest made ");
        put_short(m ? made : "no file", 24);
    } else {
        put("names DEF_DATA.3D 3DCONFIG.3DS changed: ");
        put_short(m ? made : "no file", 24);
    }
    finish();
}

void check_place(uint8_t mode) {
    static char swap[80], dir[68];
    on_drive(swap, "\\3D\\3DSYS");
    list_dir(swap, false);
    bool swap_left = mode == 0 && name_count;
    if (swap_left) join(swap, swap, names[0]);
    bool drive_ok = dos_current_disk() == st.drive - 'A';
    directory_of((uint8_t)(st.drive - 'A' + 1), dir);
    bool dir_ok = same_text(dir, "3D");
    begin(!swap_left && drive_ok && dir_ok);
    if (swap_left) {
        put("the swap file ");
        put(swap);
        put(" is left");
    } else if (!drive_ok || !dir_ok) {
        put("after the run the current drive is ");
        put_char((char)('A' + dos_current_disk()));
        put(":, ");
        put_drive();
        put("'s directory \\");
        put_short(dir, 16);
    } else {
        put(mode == 0 ? "the swap file is deleted and " : "");
        put_drive();
        put("\\3D is current again");
    }
    finish();
}

// What the launcher shows, as the screen keeps it after a run.
const char kReturning[] = "Returning to Quorel....Please standby";
const char kSwap1[] = "Please insert disk labeled QRLSWAP1 in drive A:";
const char kSwap2[] = "Please insert disk labeled QRLSWAP2 in drive A:";
const char kInserted[] = "Press [ENTER] when disk is inserted";

char screen[8][81];

void read_screen_row(uint8_t r, char* out) {
    uint16_t seg = far_read8(0x40, 0x49) == 7 ? 0xB000 : 0xB800;
    uint16_t cols = far_read16(0x40, 0x4A);
    uint16_t at = (uint16_t)(far_read16(0x40, 0x4E) + r * cols * 2);
    uint8_t n = 0, last = 0;
    for (uint16_t c = 0; c < cols && n < 80; ++c) {
        uint8_t ch = far_read8(seg, (uint16_t)(at + c * 2));
        out[n++] = ch >= ' ' && ch < 0x7F ? (char)ch : ch ? '.' : ' ';
        if (ch && ch != ' ') last = n;
    }
    out[last] = 0;
}

void check_screen(uint8_t mode) {
    const char* want[6] = {kReturning};
    uint8_t n = 1;
    if (mode == 2) {
        want[n++] = kSwap1;
        want[n++] = kInserted;
        if (two_swap_disks()) {
            want[n++] = kSwap2;
            want[n++] = kInserted;
        }
    }
    uint8_t rows = 8;
    while (rows && !screen[rows - 1][0]) --rows;
    for (uint8_t r = 0; r < rows; ++r) {
        put("  screen| ");
        put(screen[r]);
        note();
    }
    uint8_t bad = 0xFF;
    for (uint8_t r = 0; r < n && bad == 0xFF; ++r)
        if (!tb_streq(screen[r], want[r])) bad = r;
    if (bad == 0xFF && !tb_startswith(screen[n], "HOST ")) bad = n;
    begin(bad == 0xFF);
    if (bad == 0xFF) {
        put("the screen showed the launcher's lines (");
        put_dec(n);
        put(n == 1 ? " line)" : " lines)");
    } else {
        put("screen line ");
        put_dec(bad + 1u);
        put(" is \"");
        put_short(screen[bad], 36);
        put("\"");
        finish();
        put("  expected: ");
        put(bad < n ? want[bad] : "HOST ...");
        note();
        return;
    }
    finish();
}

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
