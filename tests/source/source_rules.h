// The source tree's own rules, read from the files: inline asm only in
// console/ (and .S files), and the folders in layers, each using only its
// own and those below it.
#pragma once
#include <string>
#include <vector>

#include "tools/layercheck.h"

namespace source_rules {

// The layers, bottom up, as the build's layer check has them.
using layercheck::layer_of;
using layercheck::layers;
using layercheck::may_use;
// The folder of a path inside the tree ("swaprun/run.cpp": "swaprun").
std::string folder_of(const std::string& path);

// The text with comments, string literals and character literals blanked
// out (newlines kept), so that a word in them is never taken for code.
std::string code_only(const std::string& text);

// Line numbers (from 1) where C++ code uses asm: asm, __asm or __asm__ as a
// word outside comments and literals.
std::vector<int> asm_lines(const std::string& text);

struct Include {
    int line;
    std::string path;  // as written between the quotes
};
// The #include "..." lines of a C++ or .S file (<...> ones are the
// compiler's).
std::vector<Include> includes(const std::string& text);


}  // namespace source_rules
