#include "testbed/kit/ltcheck/done.h"

#include "console/dos.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/scratch.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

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
