#include "testbed/kit/ltcheck/text.h"

namespace ltcheck {

char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

bool same_text(const char* a, const char* b) {
    while (*a && upper(*a) == upper(*b)) ++a, ++b;
    return upper(*a) == upper(*b);
}

void copy_text(char* to, const char* from, uint16_t size) {
    uint16_t i = 0;
    while (from[i] && i + 1 < size) to[i] = from[i], ++i;
    to[i] = 0;
}

bool same_place(const char* got, const char* full) {
    const char* bare = full;
    for (const char* p = full; *p; ++p)
        if (*p == '\\') bare = p + 1;
    return same_text(got, full) || same_text(got, full + 2) || same_text(got, bare);
}

bool is_drive(const char* arg) {
    char d = upper(arg[0]);
    return d >= 'A' && d <= 'Z' && arg[1] == ':' && !arg[2];
}

}  // namespace ltcheck
