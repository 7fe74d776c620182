// The check that nothing of a run stays resident: the memory blocks it
// left are freed where that is safe; with the vectors and the allocation
// mode, put back, they make the check's line.
#pragma once

namespace ltcheck {

void check_resident();

}  // namespace ltcheck
