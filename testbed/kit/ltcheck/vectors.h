// The interrupt vectors a run leaves changed: compared with the tag's
// snapshot and put back at once, then reported.
#pragma once
#include <stdint.h>

namespace ltcheck {

// How many vectors the run changed, and the first eight of them.
extern uint8_t vectors_changed, vector_list[8];

// Right after the run, before any output: a handler left in freed memory
// must not be called.
void put_back_vectors();
// A detail line for each vector put back.
void note_vectors();

}  // namespace ltcheck
