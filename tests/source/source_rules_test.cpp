// Where inline asm may be and which way the folders depend, checked on the
// source tree and on the launcher's objects; the readers first, on small
// texts that do and do not break the rules.
#include "source_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace source_rules;

namespace {

struct AsmCase {
    const char* what;
    const char* text;
    std::vector<int> lines;
};
const AsmCase kAsmCases[] = {
    {"an asm statement", "int f() {\n    asm volatile(\"cli\");\n}\n", {2}},
    {"an asm at file scope", "asm(\".globl x\");\n", {1}},
    {"the GNU spellings", "__asm__(\"nop\");\n__asm(\"nop\");\n", {1, 2}},
    {"asm in a macro", "#define BARRIER() asm(\"\" ::: \"memory\")\n", {1}},
    {"asm after a comment on its line", "/* x */ asm(\"\");\n", {1}},
    {"the word in comments", "// the asm reads it\n/* asm\n   asm */\nint x;\n", {}},
    {"the word in strings", "const char* s = \"asm\";\nchar c = 'a'; const char* t = \"\\\"asm\";\n", {}},
    {"the word in a raw string", "const char* s = R\"x(asm(\"\"))x\";\n", {}},
    {"longer words", "int asmx, my_asm, asm_count;\n", {}},
};

class AsmReader : public ::testing::TestWithParam<AsmCase> {};

TEST_P(AsmReader, FindsAsmInCodeOnly) { EXPECT_EQ(asm_lines(GetParam().text), GetParam().lines); }

std::string name_of(const char* what) {
    std::string n;
    for (const char* p = what; *p; ++p) n += std::isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, AsmReader, ::testing::ValuesIn(kAsmCases),
                         [](const auto& info) { return name_of(info.param.what); });

struct IncludeCase {
    const char* what;
    const char* text;
    std::vector<std::string> paths;
};
const IncludeCase kIncludeCases[] = {
    {"C++ and .S includes", "#include \"console/far.h\"\n#include <stdint.h>\n  #  include \"host/layout.h\"\n",
     {"console/far.h", "host/layout.h"}},
    {"an include in a comment", "// #include \"launcher/state.h\"\n/*\n#include \"service/state.h\"\n*/\n", {}},
};

class IncludeReader : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeReader, ReadsQuotedIncludes) {
    std::vector<std::string> paths;
    for (const Include& i : includes(GetParam().text)) paths.push_back(i.path);
    EXPECT_EQ(paths, GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncludeReader, ::testing::ValuesIn(kIncludeCases),
                         [](const auto& info) { return name_of(info.param.what); });

TEST(Layers, EachUsesItsOwnAndTheLayersBelow) {
    struct Case {
        const char* from;
        const char* to;
        bool ok;
    };
    const Case cases[] = {
        {"swaprun", "swaprun", true}, {"swaprun", "host", true},     {"swaprun", "console", true},
        {"swaprun", "service", false}, {"swaprun", "launcher", false}, {"console", "host", false},
        {"host", "swaprun", false},   {"service", "swaprun", true},  {"launcher", "service", true},
        {"testbed", "launcher", true}, {"launcher", "testbed", true},
    };
    for (const Case& c : cases) EXPECT_EQ(may_use(c.from, c.to), c.ok) << c.from << " -> " << c.to;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The product's files, as paths relative to the tree: "host/host.cpp".
std::vector<std::string> product_files(const std::set<std::string>& extensions) {
    std::vector<std::string> out;
    for (const std::string& folder : layers()) {
        for (const auto& e : fs::directory_iterator(fs::path(SOURCE_DIR) / folder)) {
            if (e.is_regular_file() && extensions.count(e.path().extension().string()))
                out.push_back(folder + "/" + e.path().filename().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SourceTree, InlineAsmOnlyInConsole) {
    std::set<std::string> seen;
    std::string found;
    for (const std::string& f : product_files({".cpp", ".h"})) {
        seen.insert(folder_of(f));
        if (folder_of(f) == "console") continue;
        for (int line : asm_lines(read(fs::path(SOURCE_DIR) / f))) found += " " + f + ":" + std::to_string(line);
    }
    EXPECT_EQ(found, "") << "inline asm belongs in a console/ wrapper or a .S file";
    EXPECT_EQ(seen.size(), layers().size()) << "every layer has C++ files to read";
}

TEST(SourceTree, IncludesRunDownward) {
    std::string found;
    size_t product_includes = 0;
    for (const std::string& f : product_files({".cpp", ".h", ".S"})) {
        for (const Include& i : includes(read(fs::path(SOURCE_DIR) / f))) {
            std::string to = folder_of(i.path);
            if (layer_of(to) < 0) continue;
            ++product_includes;
            if (!may_use(folder_of(f), to)) found += " " + f + ":" + std::to_string(i.line) + " " + i.path;
        }
    }
    EXPECT_EQ(found, "") << "upward includes (layers bottom up: console, host, swaprun, service, launcher)";
    EXPECT_GT(product_includes, 0u);
}

// The launcher's objects (tests/source/CMakeLists.txt lists them with their
// folders): a symbol one of them uses but does not define must come from its
// own folder or one below. This sees what no include shows, such as a jump
// or a call in a .S file or an extern declared on the spot. Symbols that
// only the linker script defines are not judged.
struct Object {
    std::string folder, path;
};

std::vector<Object> launch_objects() {
    std::vector<Object> out;
    std::ifstream in(LAUNCH_OBJECTS_LIST);
    std::string folder, path;
    while (in >> folder >> path) out.push_back({folder, path});
    return out;
}

// nm -P: "name type [value size]", one symbol a line.
std::vector<std::pair<std::string, char>> symbols_of(const std::string& object) {
    std::vector<std::pair<std::string, char>> out;
    FILE* p = popen(("nm -P " + object + " 2>/dev/null").c_str(), "r");
    char line[1024];
    while (p && fgets(line, sizeof line, p)) {
        char name[900], type;
        if (std::sscanf(line, "%899s %c", name, &type) == 2) out.push_back({name, type});
    }
    if (p) pclose(p);
    return out;
}

TEST(LaunchObjects, SymbolsRunDownward) {
    std::vector<Object> objects = launch_objects();
    ASSERT_FALSE(objects.empty()) << LAUNCH_OBJECTS_LIST;
    std::map<std::string, int> defined_in;  // the lowest layer defining it
    std::vector<std::pair<Object, std::string>> uses;
    for (const Object& o : objects) {
        ASSERT_GE(layer_of(o.folder), 0) << o.folder;
        auto syms = symbols_of(o.path);
        ASSERT_FALSE(syms.empty()) << o.path;
        for (auto& [name, type] : syms) {
            if (type == 'U' || type == 'w') {
                uses.push_back({o, name});
            } else {
                auto it = defined_in.find(name);
                int l = layer_of(o.folder);
                if (it == defined_in.end() || l < it->second) defined_in[name] = l;
            }
        }
    }
    std::string found;
    for (auto& [o, name] : uses) {
        auto it = defined_in.find(name);
        if (it != defined_in.end() && it->second > layer_of(o.folder))
            found += " " + fs::path(o.path).filename().string() + " (" + o.folder + ") uses " + name + " of " +
                     layers()[it->second];
    }
    EXPECT_EQ(found, "");
}

}  // namespace
