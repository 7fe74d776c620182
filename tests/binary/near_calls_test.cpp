// The launcher is built for near calls (cmake/near/as): every call and
// return in its code pushes and pops a 2-byte address. One 32-bit call or
// return left among them would return to the wrong place, so none may be
// left in any code section the map lists. And g++ still lays out a
// function's stack arguments behind a 4-byte return address, so no function
// may read one: none may take more than three arguments. tools/linkcheck
// checks both as a step of the link; these tests check its finders on
// crafted code and run them on the linked launcher again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/linkcheck.h"

namespace {

using linkcheck::classify;
using linkcheck::Kind;
using linkcheck::stack_argument_read;

std::string read(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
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
        // a prefix in front does not hide the width
        {"repz retl", Kind::Wide},             // F3 66 C3: g++'s "rep ret" that near/as left alone
        {"repz ret", Kind::Near16},            // F3 C3
        {"bnd ret", Kind::Near16},             // F2 C3
        {"ds ret", Kind::Near16},              // 3E C3
        {"addr32 ret", Kind::Near16},          // 67 C3
        {"addr32 calll 0x1e", Kind::Wide},     // 66 67 E8 rel32
        {"bnd call 0x22", Kind::Near16},       // F2 E8 rel16
        {"ret    $0x4", Kind::PopsArguments},  // C2: the callee takes stack arguments
    };
    for (const Case& c : cases) EXPECT_EQ(classify(c.insn), c.kind) << c.insn;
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
        {"a read before the stack switch", {"mov    0x4(%esp),%eax", "mov    $0x3e8,%esp", "ret"}, "mov    0x4(%esp),%eax"},
        {"an argument pushed on", {"pushl  0x4(%esp)", "call   0x10", "pop    %eax", "ret"}, "pushl  0x4(%esp)"},
        {"segment registers are two bytes",
         {"push   %es", "push   %ds", "mov    0x2(%esp),%ax", "pop    %ds", "pop    %es", "ret"}, ""},
        // -fno-omit-frame-pointer: the frame register holds SP after the push
        {"a frame pointer's argument",
         {"push   %ebp", "mov    %esp,%ebp", "mov    0x8(%ebp),%ecx", "pop    %ebp", "ret"}, "mov    0x8(%ebp),%ecx"},
        {"a frame pointer's locals",
         {"push   %ebp", "mov    %esp,%ebp", "sub    $0x10,%esp", "mov    %eax,-0x10(%ebp)", "mov    -0x4(%ebp,%esi,1),%eax",
          "leavel", "ret"},
         ""},
        {"a 16-bit frame pointer's argument", {"push   %bp", "mov    %sp,%bp", "mov    0x4(%bp),%ax", "pop    %bp", "ret"},
         "mov    0x4(%bp),%ax"},
        {"after leave the saved registers are SP's again",
         {"push   %ebx", "push   %ebp", "mov    %esp,%ebp", "leavel", "mov    (%esp),%eax", "pop    %ebx", "ret"}, ""},
        {"a copy of SP in another register",
         {"push   %ebx", "mov    %esp,%ebx", "mov    0x8(%ebx),%eax", "pop    %ebx", "ret"}, "mov    0x8(%ebx),%eax"},
        {"a copy of SP moved by LEA", {"lea    0x4(%esp),%esi", "mov    (%esi),%eax", "ret"}, "mov    (%esi),%eax"},
        {"a copy of SP moved down", {"mov    %esp,%edi", "sub    $0x10,%edi", "mov    0xc(%edi),%eax", "ret"}, ""},
        {"a copy of SP moved up", {"mov    %esp,%edi", "add    $0x4,%edi", "mov    (%edi),%eax", "ret"}, "mov    (%edi),%eax"},
        {"a copy of SP overwritten", {"mov    %esp,%esi", "mov    $0xc84,%esi", "mov    0x4(%esi),%al", "ret"}, ""},
        {"a copy of SP lost to a call", {"mov    %esp,%eax", "call   0x10", "mov    0x4(%eax),%al", "ret"}, ""},
        // an INT's handler reads its IRET frame and DOS's words under it
        {"an interrupt handler",
         {"push   %bp", "mov    %sp,%bp", "cmp    %ax,0xa(%bp)", "pop    %bp", "je     0x40", "ljmp   *%cs:0xeec"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stack_argument_read(c.insns), c.read) << c.what;
}

// What the link step reports for a program: each problem with the
// function it lies in.
TEST(NearCalls, TheProblemsOfAProgramNameTheirFunctions) {
    std::string text =
        "00000400 <f>:\n"
        "     400:\tpush   %ebx\n"
        "     402:\tmov    %esp,%ebx\n"
        "     405:\tmov    0x8(%ebx),%eax\n"
        "     409:\tpop    %ebx\n"
        "     40b:\trepz retl\n"
        "0000040e <g>:\n"
        "     40e:\tcall   400 <f>\n"
        "     411:\tret\n";
    linkcheck::Program p = linkcheck::parse(text, {{".text", 0x400, 0x13}});
    unsigned calls = 0;
    EXPECT_EQ(linkcheck::near_call_problems(p, &calls),
              (std::vector<std::string>{"f: a 32-bit call or return: repz retl",
                                        "f reads an argument from the stack: mov    0x8(%ebx),%eax"}));
    EXPECT_EQ(calls, 2u);
}

struct LauncherCalls : ::testing::Test {
    static linkcheck::Program& program() {
        static linkcheck::Program p = linkcheck::load(LAUNCH_ELF, read(LAUNCH_MAP));
        return p;
    }
};

TEST_F(LauncherCalls, NoCallOrReturnOfTheLauncherIs32Bit) {
    std::vector<linkcheck::Range> ranges = linkcheck::code_ranges(read(LAUNCH_MAP));
    bool entry = false, boot = false;
    for (const linkcheck::Range& r : ranges) {
        entry |= r.name == ".text.entry";
        boot |= r.name == ".boot.late.text";
    }
    ASSERT_TRUE(entry && boot) << "the map lists no launcher code";
    unsigned near = 0;
    for (const auto& [a, i] : program().code) {
        Kind k = classify(i.text);
        EXPECT_NE(k, Kind::Wide) << std::hex << a << ": " << i.text;
        EXPECT_NE(k, Kind::PopsArguments) << std::hex << a << ": " << i.text;
        near += k == Kind::Near16;
    }
    // C++ calls C++, asm and back: far more than the handful asm makes alone.
    EXPECT_GT(near, 60u);
}

TEST_F(LauncherCalls, NoFunctionOfTheLauncherReadsAStackArgument) {
    unsigned checked = 0;
    for (const auto& [name, insns] : program().functions) {
        EXPECT_EQ(stack_argument_read(insns), "") << name;
        ++checked;
    }
    EXPECT_GT(checked, 30u) << "the map lists too few functions";
    unsigned calls = 0;
    EXPECT_EQ(linkcheck::near_call_problems(program(), &calls), std::vector<std::string>{});
    EXPECT_GT(calls, 60u);
}

}  // namespace
