#include "testbed/kit/ltcheck/check_programs.h"

#include "testbed/kit/ltcheck/exec.h"
#include "testbed/kit/ltcheck/facts.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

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

}  // namespace ltcheck
