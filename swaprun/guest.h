// The guest's disk and directory, and its start.
#pragma once
#include <stdint.h>

bool enter_guest_directory();
bool start_guest();  // true when the guest was started
