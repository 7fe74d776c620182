// Start-up code and data, which cmake/dos.ld lays over the host's vector
// snapshot and the run state behind it: only a run writes those, and none
// comes before the utility's EXEC. BOOT_LATE is whatever runs or is read
// after the resize: the block the resize keeps reaches to its end at least.
// BOOT_EXEC_DATA is what the utility's EXEC reads, laid last: it may reach
// past the run state into the slack the resize keeps, but not into the
// memory control block DOS writes behind the block. BOOT_EARLY has finished
// before the resize, so it may lie above the block. docs/design.md draws
// the map; cmake/dos.ld lays it out and asserts it.
#pragma once

#ifdef HOST_BUILD
#define BOOT_LATE
#define BOOT_LATE_DATA
#define BOOT_EARLY
#define BOOT_EARLY_DATA
#define BOOT_EXEC_DATA
#else
#define BOOT_LATE [[gnu::section(".boot.late.text")]]
#define BOOT_LATE_DATA [[gnu::section(".boot.late.data")]]
#define BOOT_EARLY [[gnu::section(".boot.early")]] [[gnu::noinline]]
#define BOOT_EARLY_DATA [[gnu::section(".boot.early.data")]]
#define BOOT_EXEC_DATA [[gnu::section(".boot.exec")]]
#endif
