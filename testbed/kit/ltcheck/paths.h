// Names on the scratch drive and in the kit's own directory, built into
// fixed buffers as DOS wants them.
#pragma once

namespace ltcheck {

// Shared by every unit: a name built into one lasts until the next call
// that builds there.
extern char path_a[80], path_b[80];

// The kit's directory, where LTCHECK.EXE was started from: "A:\" for
// "A:\LTCHECK.EXE". find_kit() sets it from the name DOS keeps behind the
// environment.
extern char kit[68];
void find_kit();

// d: and then the rest, into out.
char* on_drive(char* out, const char* rest);
// dir\name into out, with one backslash between.
char* join(char* out, const char* dir, const char* name);

// A program of the kit. The guest may sit in the kit's \3D (the image) or
// beside the rest (a flat copy of the kit).
char* kit_file(char* out, const char* name);

}  // namespace ltcheck
