/*
 * Takes one launcher run from the saved tag to the updated tally. load() brings back the state,
 * the launcher is started with an environment block made for it, the check functions judge what it
 * left, and the leftovers are deleted. kind and flags are set before the steps that depend on
 * them. The exit code stays 0 when a check fails: failures show in the tally, and 1 means that the
 * drive or tag was not right.
 */
#include "testbed/kit/ltcheck/run.h"

#include "console/dos.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/check_files.h"
#include "testbed/kit/ltcheck/check_programs.h"
#include "testbed/kit/ltcheck/check_resident.h"
#include "testbed/kit/ltcheck/check_screen.h"
#include "testbed/kit/ltcheck/check_upper.h"
#include "testbed/kit/ltcheck/environment.h"
#include "testbed/kit/ltcheck/exec.h"
#include "testbed/kit/ltcheck/facts.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/scratch.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/vectors.h"

namespace ltcheck {

Kind kind;
uint8_t flags;
static char run_label[12] = "run n: ";

uint8_t cmd_ready_disk(const char* arg_drive) {
    if (!load(arg_drive)) return 1;
    if (!st.disk_flags) return 1;
    flags = st.disk_flags;
    // Flags 90h have bit 4 set and give mode 1, the TwoDrive text; C0h has bit 6 set and gives
    // mode 2.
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
    // Leaving before the count goes up means that a skipped run uses no number.
    if (!flags || (k == Kind::High && !high_run_possible())) return 0;
    uint8_t n = ++st.runs;
    // Index 4 is the second "n" of "run n: ".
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
    // Saved before the launcher starts, so the tag has this run counted even if the machine hangs
    // in it.
    save_state();
    if (k == Kind::High) lh_of_nothing();
    uint16_t env = environment_block();
    // The run ends here as one FAIL; the launcher was not started, so there is nothing to judge.
    if (!env) {
        begin(false);
        put("too little memory for the run's environment");
        finish();
        save_state();
        return 0;
    }
    // The size in paragraphs lies in the control block before the environment, and has to be read
    // before the block is freed.
    uint16_t env_size = far_read16((uint16_t)(env - 1), 3);
    bool started = start_run(env);
    put_back_vectors();
    // The rows are copied before any check shows its line, since shown lines would change the
    // screen being judged.
    for (uint8_t r = 0; r < 8; ++r) read_screen_row(r, screen[r]);
    dos_free(env);
    // The log was closed for the launcher's sake; it is opened again, appending, before the next
    // line is written.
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
    // The checks have changed the tally since the first save; without this one the next LTCHECK
    // would load the old counts.
    save_state();
    return 0;
}

}  // namespace ltcheck
