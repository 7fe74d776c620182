// Counts, in the linked launcher, the instructions an ordinary call runs
// through an interrupt entry: from the entry symbol along the fall-through
// path to the first far jump.
#pragma once
#include <string>
#include <vector>

struct PassThrough {
    std::vector<std::string> instructions;  // mnemonic and operands
    bool reached_far_jump = false;
};

PassThrough pass_through(const std::string& elf, const std::string& symbol);
