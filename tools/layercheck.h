// The launcher's folders in layers, and the check of what its objects use:
// a symbol an object takes from another must be defined in its own folder
// or one below. Read from objects built without LTO, so that calls and
// jumps named in asm text, in C++ as in .S files, show as the objects'
// own undefined symbols. A step of the build (tools/layercheck_main.cpp)
// and the source rules' tests (tests/source) share it.
#pragma once
#include <string>
#include <vector>

namespace layercheck {

// Bottom up. A folder's files include its own headers and those of the
// folders below it, and its objects use only symbols defined there.
const std::vector<std::string>& layers();
// The layer of a product folder, or -1 for any other (testbed/, tests/...).
int layer_of(const std::string& folder);
// Whether a file in folder `from` may use what folder `to` has: its own,
// or a layer below. Folders outside the layers are not judged.
bool may_use(const std::string& from, const std::string& to);

struct Object {
    std::string folder, path;
};
// "folder object" a line, as the build lists them.
std::vector<Object> read_list(const std::string& list_file);

// nm -P of an object: name and type, one symbol a line.
std::vector<std::pair<std::string, char>> symbols_of(const std::string& object);

// One line for each symbol an object uses from a layer above its own;
// empty when every use runs down. Symbols no object defines (the linker
// script's) are not judged. An object outside the layers, or one nm
// cannot read, is a problem of its own.
std::vector<std::string> upward_uses(const std::vector<Object>& objects);

}  // namespace layercheck
