#include "testbed/kit/ltcheck/check_files.h"

#include "console/dos.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/run.h"
#include "testbed/kit/ltcheck/scratch.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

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

}  // namespace ltcheck
