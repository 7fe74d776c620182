// The DOS file and directory calls the kit makes beyond console/dos.h, and
// its reading of a file line by line. Each says only whether it worked; the
// checks say what that means.
#pragma once
#include <stdint.h>

#include "console/cpu.h"
#include "console/dos.h"

namespace ltcheck {

extern uint8_t buf[2048];  // file transfers
extern char line[160];     // one line of a file being read

bool make_dir(const char* p);
bool remove_dir(const char* p);
bool remove_file(const char* p);

// 43h: a file's or directory's attributes, -1 when there is none.
int16_t attributes(const char* p);
bool exists(const char* p);
void clear_attributes(const char* p);

// 47h: the directory of drive (1 = A:) without its leading backslash.
bool directory_of(uint8_t drive1, char* out64);
// 36h: false for a drive that does not exist or cannot be read.
bool free_space(uint8_t drive1, uint32_t* cluster_bytes, uint32_t* free_clusters);

// 4Eh and 4Fh: each name found lands in `found`, the DTA.
struct [[gnu::packed]] Found {
    uint8_t reserved[21];
    uint8_t attr;
    uint16_t time, date;
    uint32_t size;
    char name[13];
};
extern Found found;
bool find_first(const char* pattern, uint16_t attrs);
bool find_next();

// Opened for writing at its end; 0 when it cannot be opened.
uint16_t open_append(const char* p);

// Bytes copied; -1 when the source cannot be read, -2 when the copy could
// not be written whole (it is deleted then).
int32_t copy_file(const char* from, const char* to);

// Calls fn() with each line of the file in `line`; false when it cannot be
// opened.
template <typename F>
bool each_line(const char* p, F fn) {
    uint16_t h, got;
    if (!dos_open(p, 0, &h)) return false;
    uint8_t n = 0;
    while (dos_read(h, sizeof buf, code_segment(), NEAR(buf), &got) && got) {
        for (uint16_t i = 0; i < got; ++i) {
            char c = (char)buf[i];
            if (c == '\n') {
                line[n] = 0;
                fn();
                n = 0;
            } else if (c != '\r' && n + 1u < sizeof line) {
                line[n++] = c;
            }
        }
    }
    if (n) {
        line[n] = 0;
        fn();
    }
    dos_close(h);
    return true;
}

}  // namespace ltcheck
