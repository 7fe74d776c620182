/*
 * Puts together DOS path names in buffers of 80 bytes, and finds the kit's directory by reading
 * past the end of this program's environment. Names on the scratch drive depend on st.drive, which
 * has to be set first.
 */
#include "testbed/kit/ltcheck/paths.h"

#include "console/far.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

char path_a[80], path_b[80];

char* on_drive(char* out, const char* rest) {
    out[0] = st.drive;
    out[1] = ':';
    copy_text(out + 2, rest, 78);
    return out;
}
char* join(char* out, const char* dir, const char* name) {
    copy_text(out, dir, 80);
    uint16_t n = tb_strlen(out);
    // A root such as "A:\" already ends in a backslash and gets no second one.
    if (n && out[n - 1] != '\\' && n < 79) out[n++] = '\\';
    copy_text(out + n, name, (uint16_t)(80 - n));
    return out;
}

char kit[68];
// The name follows the environment's last string, its two NULs and a count
// word.
void find_kit() {
    uint16_t env = tb_env_segment(), at = 0;
    while (far_read8(env, at) || far_read8(env, (uint16_t)(at + 1))) ++at;
    // The scan stopped on the first of the two NULs: two bytes for them and two for the count
    // word.
    at = (uint16_t)(at + 4);
    uint8_t n = 0, cut = 0;
    for (char c; (c = (char)far_read8(env, at)) != 0 && n + 1u < sizeof kit; ++at) {
        kit[n++] = c;
        // cut stays just behind the last separator, so "A:\LTCHECK.EXE" is cut at 3.
        if (c == '\\' || c == ':') cut = n;
    }
    kit[cut] = 0;
}

char* kit_file(char* out, const char* name) {
    if (same_text(name, "C3.VKT")) {
        join(out, kit, "3D\\C3.VKT");
        if (exists(out)) return out;
    }
    return join(out, kit, name);
}

}  // namespace ltcheck
