// Text as the kit compares and copies it: DOS names ignore case, and every
// buffer has a fixed size.
#pragma once
#include <stdint.h>

namespace ltcheck {

char upper(char c);
bool same_text(const char* a, const char* b);  // ignoring case
// At most size - 1 characters, then a NUL.
void copy_text(char* to, const char* from, uint16_t size);

// A program's name as DOS keeps it behind the environment: "C:\3D\C3.VKT"
// matches itself and "\3D\C3.VKT"; the bare "C3.VKT" too, as MS-DOS 4.00
// keeps the name EXEC got, and then the program's current directory tells
// where it ran.
bool same_place(const char* got, const char* full);

// "d:" alone, as LTEST.BAT passes the scratch drive.
bool is_drive(const char* arg);

}  // namespace ltcheck
