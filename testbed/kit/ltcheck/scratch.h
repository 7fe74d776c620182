// The scratch directory d:\3D: the kit's programs in it, emptied between
// runs, removed at the end or when a stopped LTEST left it.
#pragma once
#include <stdint.h>

namespace ltcheck {

// Copied into d:\3D by START; they stay there from run to run.
inline constexpr const char* kPrograms[] = {"LAUNCH.EXE", "QRLUTL.EXE", "HOST.EXE", "LTCHECK.EXE", "C3.VKT"};

// Up to 24 names in dir: its files, or its subdirectories.
extern char names[24][13];
extern uint8_t name_count;
void list_dir(const char* dir, bool dirs);

// Deletes the files of dir (the kit's own too, unless keep_kit); false
// when one stays. Names go to the log line being built.
bool clear_files(const char* dir, bool keep_kit);

// d:\3D and what is in it, down to its subdirectories' files.
bool remove_scratch();

}  // namespace ltcheck
