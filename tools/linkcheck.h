// Checks made on a linked near-call program (cmake/near/as) from its map and
// its disassembly, as a step of its build (tools/linkcheck_main.cpp) and by
// tests/binary.
//
// The near-call rule: every call and return pushes and pops a 2-byte
// address, so no 32-bit call or return may be left (a prefix does not hide
// one), and no function may use the stack above its return address, where
// g++ lays out a fourth argument behind what it takes for a 4-byte return
// address: not through SP, nor through a copy of SP such as a frame pointer.
//
// Stack depths: from an interrupt entry that switches to a stack of the
// program's own, the deepest that stack gets along the call graph, every
// INT's frame counted, plus a reserve for what interrupt handlers put on it,
// must stay above its floor.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace linkcheck {

// An input section of the map that holds code.
struct Range {
    std::string name;
    unsigned start, size;
};
std::vector<Range> code_ranges(const std::string& map_text);

struct Insn {
    unsigned addr, next;
    std::string text;  // as objdump -d -Mi8086 --no-show-raw-insn prints it
};
struct Program {
    std::map<unsigned, Insn> code;  // only what the code ranges hold
    std::map<std::string, unsigned> symbols;
    std::map<unsigned, std::string> names;  // the first symbol at an address
    // Each symbol's instructions up to the next symbol, in the code ranges.
    std::vector<std::pair<std::string, std::vector<std::string>>> functions;
};
// From objdump's output and the map's code ranges.
Program parse(const std::string& disassembly, const std::vector<Range>& ranges);
// Runs objdump on the ELF.
Program load(const std::string& elf, const std::string& map_text);

// The mnemonic without prefixes (rep, bnd, addr32, a segment ...) and the
// operands.
struct Parsed {
    std::string op, args;
};
Parsed split(const std::string& insn);

enum class Kind { Other, Near16, Wide, PopsArguments };
Kind classify(const std::string& insn);

// The first instruction of a function that uses its stack at or above the
// return address; empty when none does. Interrupt handlers (left by IRET or
// a far jump, with no near return) read their frames and are not checked.
std::string stack_argument_read(const std::vector<std::string>& insns);

// Problems with the near-call rule, one line each.
std::vector<std::string> near_call_problems(const Program& p, unsigned* calls = nullptr);

// A stack: the entry that switches to it (the constant it loads into SP is
// the top), its floor (a number, or an entry whose top it is) and the
// reserve left for interrupt handlers running on it (none: no INT may be
// made on it).
struct StackBudget {
    std::string entry, floor;
    unsigned reserve;
};
// ENTRY:FLOOR:RESERVE
bool parse_budget(const std::string& text, StackBudget* budget);
struct StackUse {
    unsigned top = 0, floor = 0, deepest = 0, reserve = 0;
    std::string via;  // the calls down to the deepest point
    std::vector<std::string> problems;
};
StackUse stack_use(const Program& p, const StackBudget& budget);

// The pass-through of an interrupt entry: the instructions an ordinary call
// runs, from the entry along the fall-through path to the first far jump.
// ENTRY:MOST, the most it may take.
struct PassBudget {
    std::string entry;
    unsigned most;
};
bool parse_pass(const std::string& text, PassBudget* budget);
struct PassThrough {
    std::vector<std::string> instructions;
    bool reached_far_jump = false;
};
PassThrough pass_through(const Program& p, const std::string& entry);

}  // namespace linkcheck
