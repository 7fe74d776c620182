// The guest's disk and directory, and its start.
#pragma once
#include <stdint.h>

bool enter_guest_directory();
bool start_guest();  // true when the guest was started

// A drive letter as DOS numbers drives, 0 = A:. One byte subtracted: g++
// takes the whole register, twice the bytes.
inline uint8_t drive_number(uint8_t letter) {
    asm("subb $0x41, %0" : "+q"(letter));
    return letter;
}
