#include "launcher/locator.h"

#include "console/dos_defs.h"
#include "console/far.h"
#include "console/pattern.h"
#include "console/state.h"
#include "launcher/state.h"

static constexpr uint16_t kCandidateSize = sizeof(boot.candidate);
static constexpr uint16_t kNameSize = sizeof(boot_names.utility_name);  // with its NUL
static constexpr uint16_t kOwnPathSearch = 4096;

// Appends '\' unless the directory already ends in one, then the name.
// A candidate that would not fit is refused, so nothing is written past
// the buffer.
BOOT_LATE static bool finish_candidate(uint16_t dir_length) {
    char* c = boot.candidate;
    if (dir_length == 0 || c[dir_length - 1] != '\\') {
        if (dir_length >= kCandidateSize) return false;
        c[dir_length++] = '\\';
    }
    if (dir_length + kNameSize > kCandidateSize) return false;
    for (uint16_t i = 0; i < kNameSize; ++i) c[dir_length + i] = boot_names.utility_name[i];
    return true;
}

// Copies the element at the cursor, up to ';' or NUL, and moves the cursor
// behind a ';' (it stays on a NUL). The length saturates at kCandidateSize,
// which finish_candidate refuses.
BOOT_LATE static uint16_t copy_path_element(uint16_t env) {
    uint16_t n = 0;
    for (uint8_t ch; (ch = far_read8(env, boot_names.path_cursor)) != 0;) {
        if (++boot_names.path_cursor == 0) break;  // ran to the segment's end
        if (ch == ';') break;
        if (n < kCandidateSize) boot.candidate[n++] = (char)ch;
    }
    return n;
}

BOOT_LATE static bool walk_path(uint16_t env, uint16_t value) {
    boot_names.path_cursor = value;
    while (far_read8(env, boot_names.path_cursor) != 0) {
        uint16_t n = copy_path_element(env);
        if (boot_names.path_cursor == 0) return false;
        if (finish_candidate(n) && utility_exists(boot.candidate)) return true;
    }
    return false;
}

// The launcher's own path stands behind the environment strings: the double
// NUL, a 16-bit count, then the ASCIIZ path.
BOOT_LATE static bool try_own_directory(uint16_t env) {
    uint16_t end = 0;
    while (far_read8(env, end) != 0 || far_read8(env, (uint16_t)(end + 1)) != 0) {
        if (++end == kOwnPathSearch) return false;
    }
    uint16_t path = (uint16_t)(end + 4);
    uint16_t length = 0;
    uint16_t dir_length = 0;  // up to and including the last '\'
    for (uint8_t ch; (ch = far_read8(env, (uint16_t)(path + length))) != 0;) {
        ++length;
        if (ch == '\\') dir_length = length;
        if ((uint16_t)(path + length) == 0) return false;
    }
    if (dir_length == 0 || dir_length + kNameSize > kCandidateSize) return false;
    far_copy_in(boot.candidate, env, path, dir_length);
    return finish_candidate(dir_length);
}

BOOT_LATE bool find_utility() {
    if (utility_exists(boot.candidate)) return true;
    uint16_t env = far_read16(console_state.process.own_psp, PSP_ENVIRONMENT);
    uint16_t at;
    // Without a PATH variable the search ends here, own directory untried.
    // The first "PATH=" counts wherever it stands, even inside another
    // variable's name or value ("MYPATH=C:\X"): DOS programs of the
    // launcher's time find PATH so, and users' setups rely on it.
    if (!find_pattern(boot_names.path_prefix, env, 0, TextForm::Block, &at)) return false;
    if (walk_path(env, (uint16_t)(at + sizeof boot_names.path_prefix - 1))) return true;
    return try_own_directory(env) && utility_exists(boot.candidate);
}
