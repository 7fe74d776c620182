/*
 * Lists and deletes what lies in the scratch directory. Everything goes through one shared list,
 * names, which holds a single batch, so larger directories are emptied by listing again after each
 * batch. A listing overwrites the one before, and clear_files() makes its own: a caller must take
 * what it needs from names first.
 */
#include "testbed/kit/ltcheck/scratch.h"

#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/log.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/text.h"

namespace ltcheck {

char names[24][13];
uint8_t name_count;

void list_dir(const char* dir, bool dirs) {
    static char pattern[80];
    join(pattern, dir, "*.*");
    name_count = 0;
    // Attribute 16h makes DOS report hidden and system files and directories along with the plain
    // files.
    for (bool ok = find_first(pattern, 0x16); ok && name_count < sizeof names / sizeof names[0]; ok = find_next()) {
        // Skips "." and "..", then keeps only the kind asked for.
        if (found.name[0] == '.' || ((found.attr & 0x10) != 0) != dirs) continue;
        copy_text(names[name_count++], found.name, 13);
    }
}

static bool is_kit_file(const char* name) {
    if (same_text(name, "LTEST.TAG")) return true;
    for (auto p : kPrograms)
        if (same_text(name, p)) return true;
    return false;
}

bool clear_files(const char* dir, bool keep_kit) {
    static char file[80];
    // With 30 files to delete, the first round removes 24, the second 6, and the third finds none
    // and ends with true.
    for (uint8_t round = 0; round < 24; ++round) {
        list_dir(dir, false);
        uint8_t removed = 0, kept = 0;
        for (uint8_t i = 0; i < name_count; ++i) {
            if (keep_kit && is_kit_file(names[i])) {
                ++kept;
                continue;
            }
            join(file, dir, names[i]);
            // DOS refuses to delete a read-only file, so the attributes go first.
            clear_attributes(file);
            if (!remove_file(file)) return false;
            put(" ");
            put(names[i]);
            ++removed;
        }
        if (!removed) return name_count == kept;
    }
    return false;
}

bool remove_scratch() {
    static char dir[80], sub[80];
    on_drive(dir, "\\3D");
    text_n = 0;
    put("  removed:");
    bool ok = true;
    // One subdirectory a round: clear_files() replaces the list, so the next one is found by
    // listing again.
    for (uint8_t round = 0; ok && round < 8; ++round) {
        list_dir(dir, true);
        if (!name_count) break;
        join(sub, dir, names[0]);
        ok = clear_files(sub, false) && remove_dir(sub);
    }
    // DOS removes only an empty directory, hence subdirectories, then files, then d:\3D itself.
    ok = ok && clear_files(dir, false) && remove_dir(dir);
    note();
    return ok && !exists(dir);
}

}  // namespace ltcheck
