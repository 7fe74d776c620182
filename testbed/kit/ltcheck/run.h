// One run of the launcher, RUN 1, 2, LH or DISK: set up, started, judged
// and cleared away; and READY DISK, the note before the disk run.
#pragma once
#include <stdint.h>

namespace ltcheck {

enum class Kind : uint8_t { Plain, Station, High, Disk };
extern Kind kind;
extern uint8_t flags;  // the run's HostFlags

// As the launcher reads HostFlags bits 4-6.
inline uint8_t mode_of(uint8_t f) { return f & 0x40 ? 2 : f & 0x30 ? 1 : 0; }
// SingleDrive's host takes 5100h paragraphs, more than QRLSWAP1 holds.
inline bool two_swap_disks() { return flags == 0xC0; }

uint8_t cmd_ready_disk(const char* arg_drive);
uint8_t cmd_run(Kind k, const char* arg_drive);

}  // namespace ltcheck
