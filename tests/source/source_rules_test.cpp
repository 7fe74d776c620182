// Where inline asm may be and which way the folders depend, checked on the
// source tree and on the launcher's objects; the readers first, on small
// texts that do and do not break the rules.
#include "source_rules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
void PrintTo(const AsmCase& c, std::ostream* os) { *os << c.what; }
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
void PrintTo(const IncludeCase& c, std::ostream* os) { *os << c.what; }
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

// The launcher's objects as the build's layer check reads them, built
// without LTO: a symbol one of them uses but does not define must come
// from its own folder or one below. This sees what no include shows, such
// as a call named in the asm text of a wrapper inlined into C++, a jump in
// a .S file or an extern declared on the spot. Symbols that only the
// linker script defines are not judged.
TEST(LaunchObjects, SymbolsRunDownward) {
    auto objects = layercheck::read_list(LAUNCH_OBJECTS_LIST);
    ASSERT_FALSE(objects.empty()) << LAUNCH_OBJECTS_LIST;
    std::string found;
    for (const std::string& p : layercheck::upward_uses(objects)) found += "\n" + p;
    EXPECT_EQ(found, "");
}

// The check on a fixture object of its own: swaprun code whose inlined
// wrapper names service's remove_service in its asm text, the call the
// LTO objects did not show. Compiled here as the launcher's C++ is, but
// without LTO.
TEST(LaunchObjects, AnUpwardCallNamedInAsmIsFound) {
    const fs::path dir = fs::temp_directory_path() / ("layer_fixture_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream src(dir / "up.cpp");
        src << "inline void call_remove_service() { asm volatile(\"calll remove_service\" ::: \"memory\"); }\n"
               "void start_guest_too() { call_remove_service(); }\n";
    }
    const std::string obj = (dir / "up.o").string();
    ASSERT_EQ(std::system((std::string(DOS_CXX) + " -m16 -Oz -ffreestanding -fno-lto -c " + (dir / "up.cpp").string() +
                           " -o " + obj)
                              .c_str()),
              0);
    auto objects = layercheck::read_list(LAUNCH_OBJECTS_LIST);
    ASSERT_FALSE(objects.empty());
    objects.push_back({"swaprun", obj});
    auto problems = layercheck::upward_uses(objects);
    fs::remove_all(dir);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "up.o (swaprun) uses remove_service of service");
}

}  // namespace
