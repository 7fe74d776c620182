#include "tools/layercheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace layercheck {

const std::vector<std::string>& layers() {
    static const std::vector<std::string> l = {"console", "host", "swaprun", "service", "launcher"};
    return l;
}

int layer_of(const std::string& folder) {
    const auto& l = layers();
    auto it = std::find(l.begin(), l.end(), folder);
    return it == l.end() ? -1 : (int)(it - l.begin());
}

bool may_use(const std::string& from, const std::string& to) {
    int f = layer_of(from), t = layer_of(to);
    return f < 0 || t < 0 || t <= f;
}

std::vector<Object> read_list(const std::string& list_file) {
    std::vector<Object> out;
    std::ifstream in(list_file);
    std::string folder, path;
    while (in >> folder >> path) out.push_back({folder, path});
    return out;
}

std::vector<std::pair<std::string, char>> symbols_of(const std::string& object) {
    std::vector<std::pair<std::string, char>> out;
    FILE* p = popen(("nm -P '" + object + "' 2>/dev/null").c_str(), "r");
    char line[1024];
    while (p && fgets(line, sizeof line, p)) {
        char name[900], type;
        if (std::sscanf(line, "%899s %c", name, &type) == 2) out.push_back({name, type});
    }
    if (p) pclose(p);
    return out;
}

std::vector<std::string> upward_uses(const std::vector<Object>& objects) {
    std::vector<std::string> problems;
    std::map<std::string, int> defined_in;  // the lowest layer defining it
    std::vector<std::pair<const Object*, std::string>> uses;
    for (const Object& o : objects) {
        int l = layer_of(o.folder);
        if (l < 0) {
            problems.push_back(o.path + ": folder " + o.folder + " is not a layer");
            continue;
        }
        auto syms = symbols_of(o.path);
        if (syms.empty()) problems.push_back(o.path + ": no symbols read");
        for (auto& [name, type] : syms) {
            if (type == 'U' || type == 'w') {
                uses.push_back({&o, name});
            } else {
                auto it = defined_in.find(name);
                if (it == defined_in.end() || l < it->second) defined_in[name] = l;
            }
        }
    }
    for (auto& [o, name] : uses) {
        auto it = defined_in.find(name);
        if (it != defined_in.end() && it->second > layer_of(o->folder))
            problems.push_back(std::filesystem::path(o->path).filename().string() + " (" + o->folder + ") uses " +
                               name + " of " + layers()[it->second]);
    }
    return problems;
}

}  // namespace layercheck
