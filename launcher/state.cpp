#include "launcher/state.h"

#include <stddef.h>

static_assert(offsetof(LauncherState, startup_vectors) == LN_STARTUP_VECTORS);
static_assert(offsetof(LauncherState, launcher_ss) == LN_LAUNCHER_SS);
static_assert(offsetof(LauncherState, launcher_sp) == LN_LAUNCHER_SP);
static_assert(offsetof(LauncherState, exec) == LN_EXEC_PARAMS);
static_assert(offsetof(LauncherState, own_psp) == LN_OWN_PSP);
static_assert(offsetof(BootState, candidate) == 0);

constinit LauncherState launcher_state = {};
BOOT_EXEC_DATA constinit BootState boot = {.candidate = "QRLUTL.EXE"};
BOOT_LATE_DATA constinit BootNames boot_names = {.utility_name = "QRLUTL.EXE", .path_prefix = "PATH="};
