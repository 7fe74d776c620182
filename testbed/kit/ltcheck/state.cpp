/*
 * Carries the program's state from one start of LTCHECK to the next by writing the State structure
 * to the tag file as it lies in memory and reading it back whole. A change to the structure's
 * layout therefore changes the file too. Saving and reading both build the tag's name in path_a
 * and overwrite what was there.
 */
#include "testbed/kit/ltcheck/state.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/memory.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/text.h"

namespace ltcheck {

State st;

bool save_state() {
    uint16_t h, moved;
    on_drive(path_a, "\\3D\\LTEST.TAG");
    // Opening for reading and writing keeps the file's clusters; it is created only where it
    // cannot be opened.
    bool ok = dos_open(path_a, 2, &h) || dos_create(path_a, &h);
    if (!ok) return false;
    // On a full disk DOS reports success but moves fewer bytes, so the count is compared too.
    ok = dos_write(h, sizeof st, code_segment(), NEAR(&st), &moved) && moved == sizeof st;
    // The close stands first so that it is done even after a failed write.
    return dos_close(h) && ok;
}

bool read_tag(State& into) {
    uint16_t h, got;
    on_drive(path_a, "\\3D\\LTEST.TAG");
    if (!dos_open(path_a, 0, &h)) return false;
    // A shorter file fails here, though its bytes have already gone into the structure.
    bool ok = dos_read(h, sizeof into, code_segment(), NEAR(&into), &got) && got == sizeof into;
    dos_close(h);
    for (uint8_t i = 0; i < sizeof kMagic; ++i) ok = ok && into.magic[i] == kMagic[i];
    return ok;
}

bool load(const char* arg_drive) {
    if (!is_drive(arg_drive)) {
        label = "";
        begin(false);
        put("LTCHECK wants the scratch drive last, as LTEST.BAT gives it");
        finish();
        return false;
    }
    char d = st.drive = upper(arg_drive[0]);
    // Opened before the tag is read, so that the FAIL line about a bad tag reaches the log as
    // well.
    open_log(false);
    if (!read_tag(st)) {
        st.drive = d;  // a short or foreign tag may have overwritten it
        label = "";
        begin(false);
        on_drive(path_a, "\\3D\\LTEST.TAG");
        put(path_a);
        put(" is gone or damaged");
        finish();
        return false;
    }
    return true;
}

void take_snapshot() {
    st.umb_link = umb_link();
    st.strategy = strategy();
    // Interrupts are held off during the copy, so no handler can change a vector halfway through
    // it.
    uint16_t f = irq_save();
    far_copy_in(st.vectors, 0, 0, sizeof st.vectors);
    irq_restore(f);
    st.blocks = take_blocks(st.block);
}

}  // namespace ltcheck
