// The allocation mode (strategy and UMB link) a run leaves: put back, and
// counted unless, after the LH run, it is what the shell's own LH leaves
// after any program.
#pragma once
#include <stdint.h>

namespace ltcheck {

// The mode a run left: changed, or changed as LH of a program that does
// nothing leaves it too (the shell's, not the launcher's).
extern bool mode_changed, mode_as_lh;
extern uint8_t lh_leaves[2];  // strategy, link after LH NOTHING

void put_back_mode();  // as before LTEST
void put_mode(uint8_t s, uint8_t l);
// A detail line when the mode changed, then the mode put back.
void check_mode(bool after_lh);

}  // namespace ltcheck
