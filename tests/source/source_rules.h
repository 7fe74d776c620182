// The source tree's own rules, read from the files: inline asm only in
// console/ (and .S files), and the folders in layers, each using only its
// own and those below it.
#pragma once
#include <string>
#include <vector>

namespace source_rules {

// Bottom up. A folder's files include its own headers and those of the
// folders below it, and its objects use only symbols defined there.
inline const std::vector<std::string>& layers() {
    static const std::vector<std::string> l = {"console", "host", "swaprun", "service", "launcher"};
    return l;
}
// The layer of a product folder, or -1 for any other (testbed/, tests/...).
int layer_of(const std::string& folder);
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

// Whether a file in folder `from` may use what folder `to` has: its own,
// or a layer below. Folders outside the layers are not judged.
bool may_use(const std::string& from, const std::string& to);

}  // namespace source_rules
