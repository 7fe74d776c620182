#include "launcher/state.h"

#include <stddef.h>

static_assert(offsetof(LauncherState, startup_vectors) == LN_STARTUP_VECTORS);
static_assert(offsetof(LauncherState, launcher_ss) == LN_LAUNCHER_SS);
static_assert(offsetof(LauncherState, launcher_sp) == LN_LAUNCHER_SP);
static_assert(offsetof(LauncherState, exec) == LN_EXEC_PARAMS);
static_assert(offsetof(LauncherState, candidate) == LN_CANDIDATE);

constinit LauncherState launcher_state = {
    .candidate = "QRLUTL.EXE",
    .utility_name = "QRLUTL.EXE",
    .path_prefix = "PATH=",
};
