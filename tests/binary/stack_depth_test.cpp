// The launcher's own stacks (the run's private stack, the file filter's)
// have budgets inside the stack area; tools/linkcheck sums the linked code's
// frames along the call graph from each entry and fails the link when the
// deepest point and the reserve for interrupts do not fit (CMakeLists.txt,
// LAUNCH_STACKS). Here: its walk on crafted code, and on the launcher.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "tools/linkcheck.h"

namespace {

std::string read(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// objdump's lines from "ADDR: insn" and "ADDR <name>:" lines, all code.
linkcheck::Program program(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) {
        if (l.back() == ':') text += "0000" + l + "\n";
        else text += "     " + l + "\n";
    }
    return linkcheck::parse(text, {{".text", 0x400, 0x1000}});
}

linkcheck::StackUse use(const std::vector<std::string>& lines, const char* budget) {
    linkcheck::StackBudget s;
    EXPECT_TRUE(linkcheck::parse_budget(budget, &s)) << budget;
    return linkcheck::stack_use(program(lines), s);
}

// An interrupt entry that switches to 0200h, saves six words and calls f.
const std::vector<std::string> kEntry = {
    "0400 <entry>:",
    "400:\tcmp    $0x33,%ah",
    "403:\tjne    430 <entry+0x30>",
    "405:\tmov    %sp,%cs:0x900",
    "40a:\tpush   %cs",
    "40b:\tpop    %ss",
    "40c:\tmov    $0x200,%esp",
    "412:\tpusha",
    "413:\tcall   500 <f>",
    "416:\tpopa",
    "417:\tlss    %cs:0x900,%sp",
    "41c:\tpush   %ax",
    "41d:\tpop    %ax",
    "41e:\tiret",
    "430:\tljmp   *%cs:0x904",
};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(StackDepth, TheWalkSumsFramesAlongTheCalls) {
    struct Case {
        const char* what;
        std::vector<std::string> f;
        unsigned deepest;
        std::string via;
    } cases[] = {
        {"a leaf", {"0500 <f>:", "500:\tpush   %ebx", "502:\tpop    %ebx", "504:\tret"}, 16 + 2 + 4, "f"},
        {"the deeper of two calls",
         {"0500 <f>:", "500:\tcall   520 <g>", "503:\tpush   %ds", "504:\tcall   530 <h>", "507:\tpop    %ds", "508:\tret",
          "0520 <g>:", "520:\tpushal", "522:\tpopal", "524:\tret",
          "0530 <h>:", "530:\tpush   %esi", "532:\tsub    $0x8,%esp", "535:\tadd    $0x8,%esp", "538:\tpop    %esi",
          "53a:\tret"},
         16 + 2 + 2 + 32, "f > g"},
        {"an INT's frame",
         {"0500 <f>:", "500:\tpush   %ebp", "502:\tint    $0x21", "504:\tpop    %ebp", "506:\tret"}, 16 + 2 + 4 + 6,
         "f > INT 0x21"},
        {"a tail call and a loop",
         {"0500 <f>:", "500:\tpush   %ebx", "502:\tdec    %cx", "503:\tjne    502 <f+0x2>", "505:\tpop    %ebx",
          "507:\tjmp    520 <g>", "0520 <g>:", "520:\tpush   %ds", "521:\tpush   %es", "522:\tpush   %fs",
          "524:\tpop    %fs", "526:\tpop    %es", "527:\tpop    %ds", "528:\tret"},
         16 + 2 + 6, "f"},
        {"terminate does not come back",
         {"0500 <f>:", "500:\tmov    $0x4c00,%ax", "503:\tint    $0x21", "0505 <g>:", "505:\tpushal", "507:\tpopal",
          "509:\tret"},
         16 + 2 + 6, "f > INT 0x21"},
        // a thunk that calls far on the caller's stack and comes back
        {"another stack and back",
         {"0500 <f>:", "500:\tpushal", "502:\tmov    %esp,0x910", "507:\tlss    0x900,%sp", "50c:\tpushal",
          "50e:\tlcall  *%cs:0x908", "513:\tpopal", "515:\tmov    0x910,%esp", "51a:\tpopal", "51c:\tret"},
         16 + 2 + 32, "f"},
        {"a slot named through a register",
         {"0500 <f>:", "500:\tmov    %sp,0x2(%di)", "503:\tint    $0x21", "505:\tmov    %cs:0x2(%bx),%sp",
          "50a:\tpush   %cs", "50b:\tpop    %ds", "50c:\tret"},
         16 + 2 + 6, "f > INT 0x21"},
    };
    for (const Case& c : cases) {
        linkcheck::StackUse u = use(with(kEntry, c.f), "entry:0x100:0x20");
        EXPECT_EQ(u.problems, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(u.top, 0x200u) << c.what;
        EXPECT_EQ(u.floor, 0x100u) << c.what;
        EXPECT_EQ(u.deepest, c.deepest) << c.what;
        EXPECT_EQ(u.via, c.via) << c.what;
    }
}

TEST(StackDepth, TheWalkRefusesWhatItCannotMeasure) {
    struct Case {
        const char* what;
        std::vector<std::string> f;
        const char* budget;
        std::string problem;  // a part of the one problem found
    } cases[] = {
        {"too deep for the budget", {"0500 <f>:", "500:\tsub    $0xd6,%esp", "503:\tadd    $0xd6,%esp", "506:\tret"},
         "entry:0x100:0x20", "232 bytes deep (f) and 32 reserved do not fit the 256"},
        {"an INT where no reserve is kept", {"0500 <f>:", "500:\tint    $0x16", "502:\tret"}, "entry:0x100:0",
         "keeps no reserve for one: f: int    $0x16"},
        {"a call through a register", {"0500 <f>:", "500:\tcall   *%di", "502:\tret"}, "entry:0x100:0x20",
         "f: a call the stack cannot be followed through"},
        {"a recursion", {"0500 <f>:", "500:\tcall   500 <f>", "503:\tret"}, "entry:0x100:0x20",
         "f is reached again from itself"},
        {"an unbalanced return", {"0500 <f>:", "500:\tpush   %ax", "501:\tret"}, "entry:0x100:0x20",
         "f+1h returns 2 bytes below its return address"},
        {"a loop that pushes", {"0500 <f>:", "500:\tpush   %ax", "501:\tjmp    500 <f>"}, "entry:0x100:0x20",
         "the stack depth at f differs from path to path"},
        {"a floor above the top", {"0500 <f>:", "500:\tret"}, "entry:0x300:0x20", "lies below its floor"},
    };
    for (const Case& c : cases) {
        linkcheck::StackUse u = use(with(kEntry, c.f), c.budget);
        ASSERT_EQ(u.problems.size(), 1u) << c.what;
        EXPECT_NE(u.problems[0].find(c.problem), std::string::npos) << c.what << ": " << u.problems[0];
    }
}

TEST(StackDepth, AFloorMayBeTheTopOfAnotherEntrysStack) {
    std::vector<std::string> code = with(kEntry, {"0500 <f>:", "500:\tret",
                                                  "0600 <filter>:", "600:\tmov    $0x80,%esp", "606:\tljmp   *%cs:0x908"});
    linkcheck::StackUse u = use(code, "entry:filter:0x20");
    EXPECT_EQ(u.problems, std::vector<std::string>{});
    EXPECT_EQ(u.floor, 0x80u);
}

struct LauncherStacks : ::testing::Test {
    linkcheck::Program p = linkcheck::load(LAUNCH_ELF, read(LAUNCH_MAP));
    static std::vector<linkcheck::StackBudget> budgets() {
        std::vector<linkcheck::StackBudget> out;
        std::istringstream in(LAUNCH_STACKS);
        for (std::string s; std::getline(in, s, ',');) {
            linkcheck::StackBudget x;
            EXPECT_TRUE(linkcheck::parse_budget(s, &x)) << s;
            out.push_back(x);
        }
        return out;
    }
};

// What the link checked, again: both stacks, each within its budget, the
// run's reaching through a swap into DOS and the filter's into the
// pattern search.
TEST_F(LauncherStacks, BothStacksFitTheirBudgets) {
    std::vector<linkcheck::StackBudget> s = budgets();
    ASSERT_EQ(s.size(), 2u);
    for (const linkcheck::StackBudget& x : s) {
        linkcheck::StackUse u = linkcheck::stack_use(p, x);
        EXPECT_EQ(u.problems, std::vector<std::string>{}) << x.entry;
        EXPECT_LE(u.deepest + u.reserve, u.top - u.floor) << x.entry;
        std::printf("%s's stack %Xh-%Xh: %u bytes deep (%s), %u reserved\n", x.entry.c_str(), u.floor, u.top,
                    u.deepest, u.via.c_str(), u.reserve);
        if (x.entry == "service_entry") {
            EXPECT_EQ(u.top, 0x3E8u);
            EXPECT_NE(u.via.find("move_file"), std::string::npos) << u.via;
            EXPECT_NE(u.via.find("INT 0x21"), std::string::npos) << u.via;
        } else {
            EXPECT_EQ(x.entry, "file_filter");
            EXPECT_EQ(u.floor, 0u);
            EXPECT_NE(u.via.find("find_text"), std::string::npos) << u.via;
        }
    }
}

// One byte less room than the deepest point and the reserve take, and the
// step the link runs fails, naming the stack.
TEST_F(LauncherStacks, ABudgetOneByteTooSmallFailsTheLinkStep) {
    for (const linkcheck::StackBudget& x : budgets()) {
        linkcheck::StackUse u = linkcheck::stack_use(p, x);
        ASSERT_EQ(u.problems, std::vector<std::string>{});
        unsigned floor = u.top - u.deepest - u.reserve;
        auto run = [&](unsigned f, std::string* out) {
            char cmd[1024];
            std::snprintf(cmd, sizeof cmd, "%s %s %s --stack %s:%u:%u 2>&1", LINKCHECK, LAUNCH_ELF, LAUNCH_MAP,
                          x.entry.c_str(), f, x.reserve);
            FILE* pipe = popen(cmd, "r");
            char buf[512];
            while (pipe && fgets(buf, sizeof buf, pipe)) *out += buf;
            int status = pipe ? pclose(pipe) : -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        };
        std::string fits, tight;
        EXPECT_EQ(run(floor, &fits), 0) << fits;
        EXPECT_EQ(run(floor + 1, &tight), 1) << tight;
        EXPECT_NE(tight.find(x.entry + "'s stack: " + std::to_string(u.deepest) + " bytes deep"), std::string::npos)
            << tight;
    }
}

}  // namespace
