#include "testbed/kit/ltcheck/facts.h"

#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/text.h"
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

}  // namespace ltcheck
