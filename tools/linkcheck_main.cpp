// A step of linking a near-call program (cmake/dos.cmake): fails the build
// when the program breaks the near-call rule or a stack is too deep for
// its budget (tools/linkcheck.h).
//
// usage: linkcheck PROGRAM.ELF PROGRAM.MAP [--stack ENTRY:FLOOR:RESERVE]...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/linkcheck.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: linkcheck PROGRAM.ELF PROGRAM.MAP [--stack ENTRY:FLOOR:RESERVE]...\n");
        return 2;
    }
    std::vector<linkcheck::StackBudget> stacks;
    for (int i = 3; i < argc; ++i) {
        linkcheck::StackBudget s;
        if (std::strcmp(argv[i], "--stack") || i + 1 == argc || !linkcheck::parse_budget(argv[i + 1], &s)) {
            std::fprintf(stderr, "linkcheck: bad argument %s\n", argv[i]);
            return 2;
        }
        stacks.push_back(s);
        ++i;
    }
    std::ifstream map(argv[2]);
    std::stringstream text;
    text << map.rdbuf();
    linkcheck::Program p = linkcheck::load(argv[1], text.str());
    if (p.code.empty() || p.functions.empty()) {
        std::fprintf(stderr, "linkcheck: no code found in %s with %s\n", argv[1], argv[2]);
        return 1;
    }
    std::string elf = argv[1];
    std::string name = elf.substr(elf.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".elf") == 0) name.resize(name.size() - 4);
    unsigned calls = 0;
    std::vector<std::string> problems = linkcheck::near_call_problems(p, &calls);
    if (problems.empty())
        std::printf("%s: %u near calls and returns, none 32-bit; no argument read from the stack in %zu functions\n",
                    name.c_str(), calls, p.functions.size());
    for (const linkcheck::StackBudget& s : stacks) {
        linkcheck::StackUse u = linkcheck::stack_use(p, s);
        for (const std::string& x : u.problems) problems.push_back(x);
        if (u.problems.empty())
            std::printf("%s: %s's stack %Xh-%Xh: %u bytes deep (%s), %u reserved for interrupts, %u to spare\n",
                        name.c_str(), s.entry.c_str(), u.floor, u.top, u.deepest, u.via.c_str(), u.reserve,
                        u.top - u.floor - u.deepest - u.reserve);
    }
    for (const std::string& x : problems) std::fprintf(stderr, "linkcheck: %s: %s\n", name.c_str(), x.c_str());
    return problems.empty() ? 0 : 1;
}
