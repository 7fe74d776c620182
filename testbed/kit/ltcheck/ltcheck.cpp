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
// This file reads the command line; setup.cpp (START), run.cpp (RUN,
// READY) and done.cpp (DONE) carry the commands out, the check_*.cpp files
// judge a run, and the other files are what those stand on.
#include <stdint.h>

#include "testbed/kit/ltcheck/done.h"
#include "testbed/kit/ltcheck/fail24.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/setup.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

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
