// The launcher is built for near calls (cmake/near/as): every call and
// return in its code pushes and pops a 2-byte address. One 32-bit call or
// return left among them would return to the wrong place, so none may be
// left in any code section the map lists. And g++ still lays out a
// function's stack arguments behind a 4-byte return address, so no function
// may read one: none may take more than three arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Range {
    std::string name;
    unsigned start, size;
};

bool is_code(const std::string& section) {
    return section.rfind(".text", 0) == 0 || section == ".boot.late.text" || section == ".boot.early";
}

// The input sections of the map, a long name on a line of its own.
std::vector<Range> code_ranges(const std::string& map) {
    std::vector<Range> out;
    std::ifstream in(map);
    std::regex head(R"(^ (\.\S+)\s*(.*)$)"), place(R"(^\s*0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S)");
    std::string line, next;
    while (std::getline(in, line)) {
        std::smatch h, p;
        if (!std::regex_match(line, h, head) || !is_code(h[1])) continue;
        std::string rest = h[2];
        if (rest.empty()) {
            if (!std::getline(in, next)) break;
            rest = next;
        }
        if (!std::regex_search(rest, p, place)) continue;
        Range r{h[1], (unsigned)std::stoul(p[1], nullptr, 16), (unsigned)std::stoul(p[2], nullptr, 16)};
        if (r.size) out.push_back(r);
    }
    return out;
}

// One line of `objdump -d -Mi8086 --no-show-raw-insn`: its instruction.
enum class Kind { Other, Near16, Wide };
Kind classify(const std::string& insn) {
    std::smatch m;
    static const std::regex form(R"(^(\S+)\s*(.*)$)");
    if (!std::regex_match(insn, m, form)) return Kind::Other;
    std::string op = m[1], args = m[2];
    if (op == "calll" || op == "retl") return Kind::Wide;
    if (op == "call" || op == "ret") return args.rfind("*%e", 0) == 0 ? Kind::Wide : Kind::Near16;
    return Kind::Other;
}

// Where, in one function's instructions, it reads its stack at or above its
// return address: there g++ would find a fourth argument. The depth below
// the return address follows pushes, pops and ESP adjustments; after a
// return or a jump the next block has the prologue's depth. A function that
// loads ESP itself (an entry switching stacks) is not C++ and is skipped.
// Empty when it reads none.
std::string stack_argument_read(const std::vector<std::string>& insns) {
    static const std::regex loads_sp(R"(^(mov|movl|movw|movzwl|lss|lssl|lssw)\s.*,%e?sp$)");
    for (const std::string& i : insns)
        if (std::regex_match(i, loads_sp)) return "";
    static const std::regex form(R"(^(\S+)\s*(.*)$)"), adjust(R"(^(sub|add)\s+\$0x([0-9a-f]+),%e?sp$)"),
        at_esp(R"((-?0x[0-9a-f]+)?\(%esp)");
    int depth = 0, frame = -1;
    for (const std::string& i : insns) {
        std::smatch m;
        if (!std::regex_match(i, m, form)) continue;
        std::string op = m[1], args = m[2];
        bool push = op.rfind("push", 0) == 0, pop = op.rfind("pop", 0) == 0;
        if (push || pop) {
            int n = op.find("al") != std::string::npos ? 32
                    : op.back() == 'l' || args.rfind("%e", 0) == 0 ? 4
                    : op == "pusha" || op == "popa" ? 16 : 2;
            depth += push ? n : -n;
            continue;
        }
        std::smatch a;
        if (std::regex_match(i, a, adjust)) {
            int n = (int)std::stoul(a[2], nullptr, 16);
            depth += a[1] == "sub" ? n : -n;
            continue;
        }
        if (frame < 0) frame = depth;
        for (std::sregex_iterator it(args.begin(), args.end(), at_esp), end; it != end; ++it) {
            int off = (*it)[1].matched ? (int)std::stol((*it)[1], nullptr, 0) : 0;
            if (off >= depth) return i;
        }
        if (op == "ret" || op == "jmp") depth = frame;
    }
    return "";
}

// One code range's functions: each symbol's name and instructions.
std::vector<std::pair<std::string, std::vector<std::string>>> functions(const Range& r) {
    char cmd[600];
    std::snprintf(cmd, sizeof cmd, "objdump -d -Mi8086 --no-show-raw-insn --start-address=0x%x --stop-address=0x%x %s",
                  r.start, r.start + r.size, LAUNCH_ELF);
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    FILE* p = popen(cmd, "r");
    if (!p) return out;
    char buf[512];
    std::regex head(R"(^[0-9a-f]+ <(.+)>:\s*$)"), insn(R"(^\s*[0-9a-f]+:\s+(\S.*?)\s*$)");
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, head)) out.push_back({m[1], {}});
        else if (!out.empty() && std::regex_match(line, m, insn)) out.back().second.push_back(m[1]);
    }
    pclose(p);
    return out;
}

std::vector<std::string> disassemble(const Range& r) {
    char cmd[600];
    std::snprintf(cmd, sizeof cmd, "objdump -d -Mi8086 --no-show-raw-insn --start-address=0x%x --stop-address=0x%x %s",
                  r.start, r.start + r.size, LAUNCH_ELF);
    std::vector<std::string> out;
    FILE* p = popen(cmd, "r");
    if (!p) return out;
    char buf[512];
    std::regex insn(R"(^\s*[0-9a-f]+:\s+(\S.*?)\s*$)");
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::smatch m;
        if (std::regex_match(line, m, insn)) out.push_back(m[1]);
    }
    pclose(p);
    return out;
}

TEST(NearCalls, TheClassifierTellsTheWidths) {
    struct Case {
        const char* insn;
        Kind kind;
    } cases[] = {
        {"call   0x4f0", Kind::Near16},        // E8 rel16
        {"ret", Kind::Near16},                 // C3
        {"call   *%di", Kind::Near16},         // FF D7
        {"calll  0x4f0", Kind::Wide},          // 66 E8 rel32
        {"retl", Kind::Wide},                  // 66 C3
        {"retl   $0x4", Kind::Wide},           // 66 C2
        {"call   *%edi", Kind::Wide},          // 66 FF D7
        {"calll  *0x1234", Kind::Wide},        // 66 FF 16
        {"lcall  *%cs:0x10", Kind::Other},     // far: the caller's own frame
        {"jmp    0x4f0", Kind::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(classify(c.insn), c.kind) << c.insn;
}

TEST(NearCalls, NoCallOrReturnOfTheLauncherIs32Bit) {
    std::vector<Range> ranges = code_ranges(LAUNCH_MAP);
    bool entry = false, boot = false;
    for (const Range& r : ranges) {
        entry |= r.name == ".text.entry";
        boot |= r.name == ".boot.late.text";
    }
    ASSERT_TRUE(entry && boot) << "the map lists no launcher code";
    unsigned near = 0;
    for (const Range& r : ranges) {
        for (const std::string& i : disassemble(r)) {
            Kind k = classify(i);
            EXPECT_NE(k, Kind::Wide) << r.name << ": " << i;
            near += k == Kind::Near16;
        }
    }
    // C++ calls C++, asm and back: far more than the handful asm makes alone.
    EXPECT_GT(near, 60u);
}

TEST(NearCalls, TheStackReadFinderSeesArgumentsOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> insns;
        std::string read;
    } cases[] = {
        {"a fourth argument", {"imul   %ax,%dx", "imul   0x4(%esp),%cx", "ret"}, "imul   0x4(%esp),%cx"},
        {"locals under saved registers",
         {"push   %ebx", "push   %esi", "sub    $0x8,%esp", "mov    0x4(%esp),%eax", "add    $0x8,%esp", "pop    %esi",
          "pop    %ebx", "ret"},
         ""},
        {"a fourth argument behind a saved register",
         {"push   %ebx", "mov    0x8(%esp),%ebx", "pop    %ebx", "ret"}, "mov    0x8(%esp),%ebx"},
        {"a block after an early return",
         {"push   %ebx", "test   %al,%al", "je     0x10", "pop    %ebx", "ret", "mov    (%esp),%ebx", "pop    %ebx", "ret"},
         ""},
        {"a constant through the stack", {"pushl  $0x2", "pop    %edx", "mov    (%esp),%eax", "ret"}, "mov    (%esp),%eax"},
        {"an entry that switches stacks", {"mov    $0x3e8,%esp", "mov    0x4(%esp),%eax", "ret"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stack_argument_read(c.insns), c.read) << c.what;
}

TEST(NearCalls, NoFunctionOfTheLauncherReadsAStackArgument) {
    unsigned checked = 0;
    for (const Range& r : code_ranges(LAUNCH_MAP))
        for (const auto& [name, insns] : functions(r)) {
            EXPECT_EQ(stack_argument_read(insns), "") << name;
            ++checked;
        }
    EXPECT_GT(checked, 30u) << "the map lists too few functions";
}

}  // namespace
