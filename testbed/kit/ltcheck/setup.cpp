/*
 * Decides whether LTEST may go ahead, then builds the scratch directory. The checks run from the
 * arguments to the drive, an existing directory, the disk run's needs, the kit's files and the
 * free space, and no directory is made until they have passed. Then come the tag, the copies and
 * the snapshot; a failure once the directory exists removes it again. A check that fails shows its
 * FAIL line and the tally and returns 1.
 */
#include "testbed/kit/ltcheck/setup.h"

#include "console/dos.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/machine.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/scratch.h"
#include "testbed/kit/ltcheck/state.h"
#include "testbed/kit/ltcheck/text.h"
#include "testbed/lib/tb.h"

namespace ltcheck {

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
    // Set as soon as the letter is known to be good, because on_drive() builds its names from it.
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
    // Drives are numbered from 1 here, so C: is 3. The cluster size it fills in is a divisor
    // further down.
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
    // The directory alone proves nothing: only a tag of the right length and magic makes it the
    // kit's, and so one that may be removed.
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
    // path_b is printed here and again below as it stands after open_log(), so nothing that builds
    // a name there may come in between.
    put("; the details go to ");
    put(path_b);
    show();
    put("LTEST: should the PC hang, that is the finding: restart it, keep ");
    put(path_b);
    show();

    if (leftover) {
        // Comes before begin(), since remove_scratch() drops the line being built and writes one
        // of its own.
        bool removed = remove_scratch();
        begin(false);
        put_drive();
        put(removed ? "\\3D was left by an unfinished LTEST: removed, run LTEST again"
                    : "\\3D was left by an unfinished LTEST and cannot be removed");
        return stop();
    }
    // No valid tag was found, so the directory may hold someone's own files and is not touched.
    if (scratch_exists) {
        begin(false);
        put_drive();
        put("\\3D exists (Corvista's?) and stays as it is; name another drive");
        return stop();
    }
    // The disk runs change the disks in A: and B:, and a kit started from there would lose its
    // programs. An empty kit means its directory is unknown.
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
        // A negative size stands for a file that is not there. The loop goes on after one, so that
        // a single LTEST names all the missing programs.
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
        // Rounded up, as a file takes whole clusters: 5000 bytes in clusters of 2048 need 3.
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
        // Dividing by 256 first and by 4 last keeps clusters below 1 KB from becoming 0: 1000
        // clusters of 512 bytes give 1000 * 2 / 4 = 500 KB.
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
    // The backslash is put in by hand, and directory_of() writes the rest behind it.
    st.start_dir[0] = '\\';
    directory_of((uint8_t)(d - 'A' + 1), st.start_dir + 1);
    if (!make_dir(path_b)) {
        begin(false);
        put("cannot make ");
        put(path_b);
        put(" (write-protected, or its root is full?)");
        return stop();
    }
    // Both calls build their names in path_a, so path_b still holds d:\3D for the copies below.
    bool ok = save_state() && make_dir(on_drive(path_a, "\\3D\\3DSYS"));
    const char* failed_name = ok ? nullptr : "LTEST.TAG";
    for (auto name : kPrograms) {
        // The first failure ends the copying, and failed_name keeps the name to report.
        if (!ok) break;
        static char to[80];
        join(to, path_b, name);
        ok = copy_file(kit_file(path_a, name), to) >= 0;
        if (!ok) failed_name = name;
    }
    if (!ok) {
        // Has to come before begin(), as it would wipe out a FAIL line already begun.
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
        // The pass was counted ahead for the tag's sake; it is taken back so that the tally shows
        // only the failure.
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
    // show() and not finish(), which would count the same pass a second time.
    show();
    return 0;
}

}  // namespace ltcheck
