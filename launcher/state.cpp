#include "launcher/state.h"

#include <stddef.h>

static_assert(offsetof(BootState, candidate) == 0);
static_assert(offsetof(LauncherState, found_strategy) == 0);

BOOT_EXEC_DATA constinit BootState boot = {.candidate = "QRLUTL.EXE"};
BOOT_LATE_DATA constinit BootNames boot_names = {.utility_name = "QRLUTL.EXE", .path_prefix = "PATH="};
constinit LauncherState launcher_state = {.found_strategy = 0xFFFF};
