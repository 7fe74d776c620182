// Start-up code and data, which cmake/dos.ld lays over the host's vector
// snapshot (only a run writes it) and behind it; the resize keeps only up
// to the snapshot's end. BOOT_LATE is whatever runs or is read after the
// resize, so it must lie below the memory control block DOS writes there;
// BOOT_EARLY has finished before it. BOOT_EXEC_DATA is what the utility's
// EXEC reads: behind the snapshot.
#pragma once

#ifdef HOST_BUILD
#define BOOT_LATE
#define BOOT_LATE_DATA
#define BOOT_EARLY
#define BOOT_EXEC_DATA
#else
#define BOOT_LATE [[gnu::section(".boot.late.text")]]
#define BOOT_LATE_DATA [[gnu::section(".boot.late.data")]]
#define BOOT_EARLY [[gnu::section(".boot.early")]] [[gnu::noinline]]
#define BOOT_EXEC_DATA [[gnu::section(".boot.exec")]]
#endif
