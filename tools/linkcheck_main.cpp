// A step of linking a near-call program (cmake/dos.cmake): fails the build
// when the program breaks the near-call rule, a stack is too deep for its
// budget or a pass-through runs more instructions than its own
// (tools/linkcheck.h).
//
// usage: linkcheck PROGRAM.ELF PROGRAM.MAP [--stack ENTRY:FLOOR:RESERVE]...
//                  [--pass-through ENTRY:MOST]...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tools/linkcheck.h"

// Turns the checks into a build result: exit code 2 for bad arguments, 1 when no code is found or
// a check fails, 0 otherwise. Arguments are parsed in full before the program is loaded. Problems
// from the three kinds of check gather in one list, so a single run reports them all on stderr,
// while checks that pass print their figures on stdout.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: linkcheck PROGRAM.ELF PROGRAM.MAP [--stack ENTRY:FLOOR:RESERVE]... "
                             "[--pass-through ENTRY:MOST]...\n");
        return 2;
    }
    std::vector<linkcheck::StackBudget> stacks;
    std::vector<linkcheck::PassBudget> passes;
    for (int i = 3; i < argc; ++i) {
        linkcheck::StackBudget s;
        linkcheck::PassBudget b;
        // An option given last has no value, so it is refused before argv[i + 1] is read.
        bool ok = i + 1 < argc;
        if (ok && !std::strcmp(argv[i], "--stack") && linkcheck::parse_budget(argv[i + 1], &s)) stacks.push_back(s);
        else if (ok && !std::strcmp(argv[i], "--pass-through") && linkcheck::parse_pass(argv[i + 1], &b)) passes.push_back(b);
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "linkcheck: bad argument %s\n", argv[i]);
            return 2;
        }
        // Steps over the value; the loop's own ++i then reaches the next option.
        ++i;
    }
    std::ifstream map(argv[2]);
    std::stringstream text;
    text << map.rdbuf();
    linkcheck::Program p = linkcheck::load(argv[1], text.str());
    // An empty program has nothing that could break the rule, so it must fail here rather than
    // pass unchecked. A map that can't be opened leaves the text empty, with no code ranges to
    // find.
    if (p.code.empty() || p.functions.empty()) {
        std::fprintf(stderr, "linkcheck: no code found in %s with %s\n", argv[1], argv[2]);
        return 1;
    }
    std::string elf = argv[1];
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name:
    // out/prog.elf and prog.elf both end up as prog.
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
        // The spare figure is unsigned and would wrap if depth plus reserve passed the stack's
        // size, so it is printed only when stack_use found no problem. A 512-byte stack, 300 deep
        // with 100 reserved, has 112 to spare.
        if (u.problems.empty())
            std::printf("%s: %s's stack %Xh-%Xh: %u bytes deep (%s), %u reserved for interrupts, %u to spare\n",
                        name.c_str(), s.entry.c_str(), u.floor, u.top, u.deepest, u.via.c_str(), u.reserve,
                        u.top - u.floor - u.deepest - u.reserve);
    }
    for (const linkcheck::PassBudget& b : passes) {
        linkcheck::PassThrough t = linkcheck::pass_through(p, b.entry);
        // Tested before the count, which means nothing if the path never got to its far jump. A
        // count equal to the budget still passes.
        if (!t.reached_far_jump)
            problems.push_back(b.entry + "'s pass-through reaches no far jump");
        else if (t.instructions.size() > b.most)
            problems.push_back(b.entry + "'s pass-through runs " + std::to_string(t.instructions.size()) +
                               " instructions, more than its " + std::to_string(b.most));
        else
            std::printf("%s: %s's pass-through: %zu instructions, at most %u\n", name.c_str(), b.entry.c_str(),
                        t.instructions.size(), b.most);
    }
    for (const std::string& x : problems) std::fprintf(stderr, "linkcheck: %s: %s\n", name.c_str(), x.c_str());
    return problems.empty() ? 0 : 1;
}
