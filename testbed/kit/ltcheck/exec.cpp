#include "testbed/kit/ltcheck/exec.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "console/far.h"
#include "testbed/kit/ltcheck/fail24.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/mode.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

uint16_t run_rc;

// Starts the run as the shell would: from d:\3D, with the shell's
// critical-error handler in place (this program's own fails every call)
// and the log closed (the launcher's children would inherit its handle).
// LH goes through the shell that COMSPEC names: the user's own LOADHIGH.
// Nothing is shown, so the screen stays as the launcher left it.
// d:\3D\<name> with args, directly or (LH) through COMSPEC /C LH.
static bool start_program(const char* name, const char* args, bool lh, uint16_t env, uint16_t* rc) {
    static char program[80];
    static uint8_t tail[128];
    const char* words;
    on_drive(path_a, "\\3D\\");
    join(path_a, path_a, name);
    if (lh) {
        if (!tb_getenv("COMSPEC", program, sizeof program)) return false;
        static char line[100];
        copy_text(line, " /C LH ", sizeof line);
        copy_text(line + 7, path_a, sizeof line - 7);
        words = line;
    } else {
        copy_text(program, path_a, sizeof program);
        words = "";
    }
    uint8_t n = 0;
    for (const char* w = words; *w;) tail[1 + n++] = (uint8_t)*w++;
    for (const char* w = args; *w;) tail[1 + n++] = (uint8_t)*w++;
    tail[0] = n;
    tail[1 + n] = '\r';

    dos_select_disk((uint8_t)(st.drive - 'A'));
    dos_change_dir(on_drive(path_b, "\\3D"));
    dos_close(log_h);
    log_ok = false;
    uint16_t f = irq_save();
    far_write_pointer(0, 0x24 * 4, far_read_pointer(tb_psp, 0x12));
    irq_restore(f);
    bool started = tb_exec(program, env, tail, rc);
    fail_critical_errors();
    return started;
}

bool start_run(uint16_t env) {
    run_rc = 0xFFFF;
    bool started = start_program("LAUNCH.EXE", " /RUN HOST.EXE", kind == Kind::High, env, &run_rc);
    if (!started) run_rc = 0xFFFF;
    return started;
}

void lh_of_nothing() {
    uint16_t rc;
    bool started = start_program("LTCHECK.EXE", " NOTHING", true, 0, &rc);
    open_log(false);
    lh_leaves[0] = started ? strategy() : 0xFF;
    lh_leaves[1] = started ? umb_link() : 0xFF;
    put("  LH of a program that does nothing: ");
    if (!started) {
        put("the shell (COMSPEC) could not be started");
    } else if (lh_leaves[0] == st.strategy && lh_leaves[1] == st.umb_link) {
        put("the allocation mode stays as it was");
    } else {
        put("it leaves the allocation ");
        put_mode(lh_leaves[0], lh_leaves[1]);
    }
    note();
    put_back_mode();
}

}  // namespace ltcheck
