// The head of each LTEST's part of the log: when, where, and the machine as
// the kit found it.
#pragma once

namespace ltcheck {

void log_header(const char* mode);

}  // namespace ltcheck
