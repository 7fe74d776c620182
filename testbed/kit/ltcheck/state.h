// d:\3D\LTEST.TAG marks the directory as the kit's and holds what every run
// is held to and the tally (a batch file of DOS 3.3 cannot count), from one
// LTCHECK to the next; a later LTEST that finds it knows a run was stopped.
// START writes it whole, later commands in place: it never grows, so the
// tally survives a disk that a run filled up.
#pragma once
#include <stdint.h>

#include "console/far.h"
#include "testbed/kit/ltcheck/memory.h"

namespace ltcheck {

struct State {
    char magic[8];
    char drive;           // the scratch drive's letter
    uint8_t start_drive;  // the current drive before LTEST, 0 = A:
    uint8_t blocks;
    uint8_t umb_link;    // 58h/02h, FFh where DOS has no UMBs
    uint8_t strategy;    // 58h/00h, FFh where DOS has none
    uint8_t disk_flags;  // HostFlags of the disk run: 90h TWO, C0h ONE, 0 none
    uint8_t runs;        // runs made so far
    uint16_t passed, failed;
    char start_dir[68];  // the scratch drive's directory before LTEST
    FarPointer vectors[256];
    Block block[kMaxBlocks];
};
extern State st;
inline constexpr char kMagic[8] = {'L', 'T', 'C', 'H', 'E', 'C', 'K', 3};

// The snapshot every run is held to: the allocation mode, the vectors and
// the memory blocks in use, into st.
void take_snapshot();

bool save_state();
// Whether d:\3D holds the kit's tag (then into is read from it).
bool read_tag(State& into);

// For READY, RUN and DONE: the drive LTEST.BAT names, the log and the tag;
// false, with a FAIL line, when the drive or the tag is not right.
bool load(const char* arg_drive);

}  // namespace ltcheck
