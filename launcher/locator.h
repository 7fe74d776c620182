#pragma once

// Settles boot.candidate: the current directory, then PATH, then the
// launcher's own directory. True when a candidate can be opened.
bool find_utility();

// Open for reading and writing, close at once. Provided by the DOS build
// (launcher/utility_exists.cpp) and by the unit tests.
bool utility_exists(const char* candidate);
