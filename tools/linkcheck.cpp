#include "tools/linkcheck.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

namespace linkcheck {

namespace {

bool is_code(const std::string& section) {
    return section.rfind(".text", 0) == 0 || section == ".boot.late.text" || section == ".boot.early";
}

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%xh", v);
    return b;
}

// The register a name is a part of: "a" for %eax, %ax, %al and %ah.
std::string base_register(std::string r) {
    if (!r.empty() && r[0] == '%') r.erase(0, 1);
    if (r.size() == 3 && r[0] == 'e') r.erase(0, 1);
    if (r == "sp" || r == "bp" || r == "si" || r == "di") return r;
    if (r.size() == 2 && (r[1] == 'x' || r[1] == 'l' || r[1] == 'h') && r[0] >= 'a' && r[0] <= 'd') return r.substr(0, 1);
    return "";
}

std::vector<std::string> operands(const std::string& args) {
    std::vector<std::string> out;
    std::string cur;
    int paren = 0;
    for (char c : args) {
        if (c == '(') ++paren;
        if (c == ')') --paren;
        if (c == ',' && paren == 0) {
            out.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// A memory operand's displacement and base register ("" for none).
struct Memory {
    long disp;
    std::string base;
};
bool memory_operand(const std::string& operand, Memory* m) {
    static const std::regex form(R"(^(%[a-z]s:)?(-?0x[0-9a-f]+|-?[0-9]+)?\((%[a-z]+)?(,%[a-z]+(,[1248])?)?\)$)");
    std::smatch s;
    if (!std::regex_match(operand, s, form)) return false;
    m->disp = s[2].matched ? std::stol(s[2], nullptr, 0) : 0;
    m->base = s[3].matched ? base_register(s[3]) : "";
    return true;
}

bool is_register(const std::string& operand) { return !operand.empty() && operand[0] == '%' && operand.find(':') == std::string::npos; }
bool is_sp(const std::string& operand) { return operand == "%sp" || operand == "%esp"; }

// Bytes a push or pop moves.
int push_size(const std::string& op, const std::string& args) {
    if (op.find("al") != std::string::npos) return 32;  // pushal, popal
    if (op == "pusha" || op == "popa") return 16;
    if (op.back() == 'l' || (args.size() == 4 && args.rfind("%e", 0) == 0)) return 4;
    return 2;
}

bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool is_push(const std::string& op) { return starts(op, "push"); }
bool is_pop(const std::string& op) { return starts(op, "pop"); }
bool is_conditional_jump(const std::string& op) {
    return (op.size() >= 2 && op[0] == 'j' && op != "jmp" && op != "jmpw" && op != "jmpl") || starts(op, "loop");
}
bool is_far_exit(const std::string& op) { return starts(op, "iret") || starts(op, "ljmp") || starts(op, "lret"); }
bool is_near_return(const std::string& op) { return op == "ret" || op == "retw" || op == "retl"; }
bool is_near_call(const std::string& op) { return op == "call" || op == "callw" || op == "calll"; }
bool is_sp_load(const Parsed& i, std::string* source) {
    std::vector<std::string> o = operands(i.args);
    if (o.size() != 2 || !is_sp(o[1])) return false;
    if (!(starts(i.op, "mov") || starts(i.op, "lss"))) return false;
    *source = o[0];
    return true;
}

// What an instruction leaves changed of the registers that copy SP.
void forget_written(const Parsed& i, std::map<std::string, long>& alias) {
    const std::string& op = i.op;
    std::vector<std::string> o = operands(i.args);
    auto kill = [&](const std::string& r) { alias.erase(r); };
    if (op == "popa" || op == "popal") alias.clear();
    if (is_near_call(op)) kill("a"), kill("c"), kill("d");
    if (op == "mul" || op == "div" || op == "idiv" || (op == "imul" && o.size() == 1) || op == "cwtd" ||
        op == "cltd" || op == "cwtl" || op == "cbtw")
        kill("a"), kill("d");
    for (const char* s : {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"})
        if (starts(op, s)) kill("si"), kill("di"), kill("c"), kill("a");
    if (op == "loop" || op == "loope" || op == "loopne") kill("c");
    if (starts(op, "xchg"))
        for (const std::string& x : o)
            if (is_register(x)) kill(base_register(x));
    if (starts(op, "cmp") || starts(op, "test") || starts(op, "bt") || is_push(op) || o.empty()) return;
    const std::string& dest = o.back();
    if (!is_register(dest)) return;
    std::string r = base_register(dest);
    if (!alias.count(r)) return;
    // a copy of SP moved by a constant stays one
    static const std::regex moved(R"(^\$(-?0x[0-9a-f]+|-?[0-9]+)$)");
    std::smatch m;
    if (o.size() == 2 && (starts(op, "add") || starts(op, "sub")) && std::regex_match(o[0], m, moved)) {
        long n = std::stol(m[1], nullptr, 0);
        alias[r] += starts(op, "add") ? -n : n;
        return;
    }
    if (starts(op, "inc") || starts(op, "dec")) {
        alias[r] += starts(op, "inc") ? -1 : 1;
        return;
    }
    kill(r);
}

}  // namespace

std::vector<Range> code_ranges(const std::string& map_text) {
    std::vector<Range> out;
    std::istringstream in(map_text);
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

Program parse(const std::string& disassembly, const std::vector<Range>& ranges) {
    auto in_code = [&](unsigned a) {
        for (const Range& r : ranges)
            if (a >= r.start && a < r.start + r.size) return true;
        return false;
    };
    Program p;
    std::istringstream in(disassembly);
    std::regex head(R"(^([0-9a-f]+) <(.+)>:\s*$)"), insn(R"(^\s*([0-9a-f]+):\s+(\S.*?)\s*$)");
    std::string line;
    Insn* last = nullptr;
    bool in_function = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, head)) {
            unsigned a = (unsigned)std::stoul(m[1], nullptr, 16);
            p.symbols[m[2]] = a;
            p.names.emplace(a, m[2]);
            in_function = in_code(a);
            if (in_function) p.functions.push_back({m[2], {}});
        } else if (std::regex_match(line, m, insn)) {
            unsigned a = (unsigned)std::stoul(m[1], nullptr, 16);
            if (last) last->next = a;
            last = nullptr;
            if (!in_code(a)) continue;
            last = &p.code[a];
            *last = Insn{a, 0, m[2]};
            if (in_function) p.functions.back().second.push_back(m[2]);
        }
    }
    return p;
}

Program load(const std::string& elf, const std::string& map_text) {
    std::string cmd = "objdump -d -C -Mi8086 --no-show-raw-insn '" + elf + "'";
    std::string text;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        if (pclose(f) != 0) text.clear();
    }
    return parse(text, code_ranges(map_text));
}

Parsed split(const std::string& insn) {
    static const std::set<std::string> prefixes{"rep", "repz", "repnz", "repe", "repne", "lock", "bnd",
                                                "notrack", "data16", "data32", "addr16", "addr32", "cs",
                                                "ds", "es", "ss", "fs", "gs"};
    std::istringstream in(insn);
    std::string op;
    while (in >> op && prefixes.count(op)) {
    }
    std::string args;
    std::getline(in, args);
    size_t b = args.find_first_not_of(" \t");
    args = b == std::string::npos ? "" : args.substr(b);
    return {op, args};
}

Kind classify(const std::string& insn) {
    Parsed i = split(insn);
    if (i.op == "calll" || i.op == "retl") return Kind::Wide;
    if (i.op == "call" || i.op == "callw") return starts(i.args, "*%e") ? Kind::Wide : Kind::Near16;
    if (i.op == "ret" || i.op == "retw") return starts(i.args, "$") ? Kind::PopsArguments : Kind::Near16;
    return Kind::Other;
}

// The depth below the return address follows pushes, pops and SP
// adjustments; after a return or a jump the next block has the prologue's
// depth. A register that copies SP (a frame pointer) keeps the depth it was
// copied at. Once SP is loaded from elsewhere the stack is another one.
std::string stack_argument_read(const std::vector<std::string>& insns) {
    bool far_exit = false, near_return = false;
    for (const std::string& s : insns) {
        Parsed i = split(s);
        far_exit |= is_far_exit(i.op);
        near_return |= is_near_return(i.op);
    }
    if (far_exit && !near_return) return "";
    static const std::regex adjust(R"(^(sub|add)[lw]?\s+\$(0x[0-9a-f]+|[0-9]+),%e?sp$)");
    long depth = 0, frame = -1;
    std::map<std::string, long> alias;  // register: the depth SP had when copied into it
    for (const std::string& s : insns) {
        Parsed i = split(s);
        std::vector<std::string> o = operands(i.args);
        std::string source;
        if (is_sp_load(i, &source)) {
            if (is_register(source) && alias.count(base_register(source))) {
                depth = alias[base_register(source)];
                continue;
            }
            if (is_sp(source)) continue;  // movzwl %sp,%esp
            return "";
        }
        if (starts(i.op, "leave")) {
            if (!alias.count("bp")) return "";
            depth = alias["bp"] - (i.op == "leavel" ? 4 : 2);
            alias.erase("bp");
            continue;
        }
        bool push = is_push(i.op), pop = is_pop(i.op);
        if (pop) depth -= push_size(i.op, i.args);
        for (const std::string& x : o) {
            Memory m;
            if (starts(i.op, "lea") || !memory_operand(x, &m)) continue;
            if ((m.base == "sp" && m.disp >= depth) || (alias.count(m.base) && m.disp >= alias[m.base])) return s;
        }
        if (push) depth += push_size(i.op, i.args);
        if (push || pop) {
            forget_written(i, alias);
            continue;
        }
        std::smatch a;
        std::string whole = i.op + " " + i.args;
        if (std::regex_match(whole, a, adjust)) {
            long n = std::stol(a[2], nullptr, 0);
            depth += a[1] == "sub" ? n : -n;
            continue;
        }
        if (frame < 0) frame = depth;
        if (starts(i.op, "mov") && o.size() == 2 && is_sp(o[0]) && is_register(o[1])) {
            alias[base_register(o[1])] = depth;
            continue;
        }
        if (starts(i.op, "lea") && o.size() == 2 && is_register(o[1])) {
            Memory m;
            if (memory_operand(o[0], &m) && (m.base == "sp" || alias.count(m.base))) {
                long at = m.base == "sp" ? depth : alias[m.base];
                alias[base_register(o[1])] = at - m.disp;
                continue;
            }
        }
        forget_written(i, alias);
        if (is_near_return(i.op) || i.op == "jmp") depth = frame;
    }
    return "";
}

std::vector<std::string> near_call_problems(const Program& p, unsigned* calls) {
    std::vector<std::string> out;
    unsigned near = 0;
    auto name_of = [&](unsigned a) {
        auto it = p.names.upper_bound(a);
        return it == p.names.begin() ? std::string("?") : std::prev(it)->second;
    };
    for (const auto& [a, i] : p.code) {
        Kind k = classify(i.text);
        if (k == Kind::Wide) out.push_back(name_of(a) + ": a 32-bit call or return: " + i.text);
        if (k == Kind::PopsArguments) out.push_back(name_of(a) + ": a return that pops arguments: " + i.text);
        near += k == Kind::Near16;
    }
    for (const auto& [name, insns] : p.functions) {
        std::string r = stack_argument_read(insns);
        if (!r.empty()) out.push_back(name + " reads an argument from the stack: " + r);
    }
    if (calls) *calls = near;
    return out;
}

bool parse_budget(const std::string& text, StackBudget* budget) {
    size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || a == 0 || b == a + 1 || b + 1 == text.size()) return false;
    char* end;
    unsigned long r = std::strtoul(text.c_str() + b + 1, &end, 0);
    if (*end) return false;
    *budget = StackBudget{text.substr(0, a), text.substr(a + 1, b - a - 1), (unsigned)r};
    return true;
}

namespace {

// Where the stack stands on one path: on a stack of the program's own at a
// depth, or on someone else's (not measured).
struct Place {
    bool own = false;
    long depth = 0;
    bool operator==(const Place& o) const { return own == o.own && (!own || depth == o.depth); }
};

struct Summary {
    long deepest = 0;  // below the return address, INT frames counted
    std::string via, int_at;
};

struct Walker {
    const Program& p;
    std::vector<std::string>& problems;
    std::map<unsigned, Summary> done;
    std::set<unsigned> busy;

    std::string name(unsigned a) const {
        auto it = p.names.find(a);
        return it == p.names.end() ? hex(a) : it->second;
    }
    std::string where(unsigned a) const {
        auto it = p.names.upper_bound(a);
        if (it == p.names.begin()) return hex(a);
        --it;
        return it->first == a ? it->second : it->second + "+" + hex(a - it->first);
    }
    static bool target(const std::string& args, unsigned* to) {
        static const std::regex direct(R"(^([0-9a-f]+)( <.*>)?$)");
        std::smatch m;
        if (!std::regex_match(args, m, direct)) return false;
        *to = (unsigned)std::stoul(m[1], nullptr, 16);
        return true;
    }

    // A function called near: depth 0 right below its return address.
    const Summary& function(unsigned a) {
        auto it = done.find(a);
        if (it != done.end()) return it->second;
        static const Summary none;
        if (!busy.insert(a).second) {
            problems.push_back(name(a) + " is reached again from itself: its depth has no bound");
            return none;
        }
        Place start{true, 0};
        Summary s = walk(a, start, nullptr);
        busy.erase(a);
        return done[a] = s;
    }

    // From a, until every path has returned or left. With top set, the walk
    // starts on a foreign stack and takes the first constant loaded into SP
    // as the top of the one it measures.
    Summary walk(unsigned start, Place place, unsigned* top) {
        Summary s;
        struct Path {
            unsigned at;
            Place place;
            std::map<std::string, Place> saved;  // where SP was stored
            Place slot;                          // the last store through a register
            bool slot_set = false;
            std::map<std::string, long> alias;
            long ah = -1;  // AH when a constant was loaded into it
        };
        std::vector<Path> todo{{start, place, {}, {}, false, {}, -1}};
        std::map<unsigned, Place> seen;
        auto deeper = [&](long d, const std::string& via) {
            if (d > s.deepest) s.deepest = d, s.via = via;
        };
        while (!todo.empty()) {
            Path w = todo.back();
            todo.pop_back();
            for (;;) {
                auto at = p.code.find(w.at);
                if (at == p.code.end()) {
                    problems.push_back("the code runs off at " + where(w.at));
                    break;
                }
                auto was = seen.find(w.at);
                if (was != seen.end()) {
                    if (!(was->second == w.place))
                        problems.push_back("the stack depth at " + where(w.at) + " differs from path to path");
                    break;
                }
                seen[w.at] = w.place;
                const Insn& insn = at->second;
                Parsed i = split(insn.text);
                std::vector<std::string> o = operands(i.args);
                const std::string& op = i.op;
                Place& pl = w.place;
                unsigned to = 0;
                std::string source;
                if (is_sp_load(i, &source)) {
                    static const std::regex constant(R"(^\$(0x[0-9a-f]+|[0-9]+)$)");
                    std::smatch c;
                    std::string key = source.substr(source.find(':') == std::string::npos ? 0 : source.find(':') + 1);
                    if (std::regex_match(source, c, constant)) {
                        if (!top) {
                            problems.push_back(where(w.at) + " switches to another stack inside a call");
                            break;
                        }
                        unsigned t = (unsigned)std::stoul(c[1], nullptr, 0);
                        if (*top && *top != t) problems.push_back(where(w.at) + " switches to a second stack");
                        *top = t;
                        pl = Place{true, 0};
                    } else if (is_sp(source)) {
                    } else if (is_register(source)) {
                        auto r = w.alias.find(base_register(source));
                        if (r != w.alias.end()) pl = Place{true, r->second};
                        else pl = Place{};
                    } else if (w.saved.count(key)) {
                        pl = w.saved[key];
                    } else if (key.find('(') != std::string::npos && w.slot_set) {
                        // a slot named through a register, stored earlier on this path
                        pl = w.slot;
                    } else {
                        pl = Place{};
                    }
                } else if (starts(op, "mov") && o.size() == 2 && is_sp(o[0])) {
                    if (is_register(o[1])) {
                        if (pl.own) w.alias[base_register(o[1])] = pl.depth;
                    } else {
                        std::string key = o[1].substr(o[1].find(':') == std::string::npos ? 0 : o[1].find(':') + 1);
                        w.saved[key] = pl;
                        if (key.find('(') != std::string::npos) w.slot = pl, w.slot_set = true;
                    }
                } else if (starts(op, "leave")) {
                    auto r = w.alias.find("bp");
                    if (r != w.alias.end()) pl = Place{true, r->second - (op == "leavel" ? 4 : 2)};
                    else if (pl.own) problems.push_back(where(w.at) + ": leave without a frame pointer");
                } else if (is_push(op) || is_pop(op)) {
                    if (pl.own) {
                        pl.depth += (is_push(op) ? 1 : -1) * push_size(op, i.args);
                        deeper(pl.depth, "");
                    }
                } else if ((starts(op, "sub") || starts(op, "add")) && o.size() == 2 && is_sp(o[1]) && o[0][0] == '$') {
                    if (pl.own) {
                        pl.depth += (starts(op, "sub") ? 1 : -1) * std::stol(o[0].substr(1), nullptr, 0);
                        deeper(pl.depth, "");
                    }
                } else if (starts(op, "int")) {
                    if (pl.own) {
                        deeper(pl.depth + 6, "INT " + i.args.substr(i.args.find('$') + 1));
                        if (s.int_at.empty()) s.int_at = where(w.at) + ": " + insn.text;
                    }
                    // Terminate does not come back
                    if (i.args == "$0x21" && w.ah == 0x4C) break;
                } else if (is_near_call(op)) {
                    if (pl.own) {
                        if (!target(i.args, &to)) {
                            problems.push_back(where(w.at) + ": a call the stack cannot be followed through: " + insn.text);
                        } else {
                            const Summary& c = function(to);
                            deeper(pl.depth + 2 + c.deepest, name(to) + (c.via.empty() ? "" : " > " + c.via));
                            if (s.int_at.empty()) s.int_at = c.int_at;
                        }
                    }
                } else if (starts(op, "lcall")) {
                    if (pl.own) problems.push_back(where(w.at) + ": a far call on the measured stack: " + insn.text);
                } else if (is_near_return(op)) {
                    if (pl.own && !top && pl.depth != 0)
                        problems.push_back(where(w.at) + " returns " + std::to_string(pl.depth) + " bytes below its return address");
                    if (classify(insn.text) == Kind::PopsArguments)
                        problems.push_back(where(w.at) + ": a return that pops arguments");
                    break;
                } else if (is_far_exit(op) || op == "ud2" || op == "hlt") {
                    break;
                } else if (op == "jmp" || op == "jmpw") {
                    if (!target(i.args, &to)) {
                        if (pl.own) problems.push_back(where(w.at) + ": a jump the stack cannot be followed through: " + insn.text);
                        break;
                    }
                    forget_written(i, w.alias);
                    w.at = to;
                    continue;
                } else if (is_conditional_jump(op)) {
                    if (target(i.args, &to)) {
                        Path b = w;
                        forget_written(i, b.alias);
                        b.at = to;
                        todo.push_back(b);
                    }
                }
                forget_written(i, w.alias);
                if (!o.empty() && is_register(o.back()) && base_register(o.back()) == "a") {
                    static const std::regex constant(R"(^\$(0x[0-9a-f]+|[0-9]+)$)");
                    std::smatch c;
                    bool imm = starts(op, "mov") && o.size() == 2 && std::regex_match(o[0], c, constant);
                    if (imm && (o[1] == "%ax" || o[1] == "%eax")) w.ah = (std::stol(c[1], nullptr, 0) >> 8) & 0xFF;
                    else if (imm && o[1] == "%ah") w.ah = std::stol(c[1], nullptr, 0) & 0xFF;
                    else if (o[1] != "%al" || !imm) w.ah = -1;
                }
                w.at = insn.next;
            }
        }
        return s;
    }
};

}  // namespace

StackUse stack_use(const Program& p, const StackBudget& budget) {
    StackUse u;
    u.reserve = budget.reserve;
    auto entry_top = [&](const std::string& entry, unsigned* top, Summary* s) {
        auto e = p.symbols.find(entry);
        if (e == p.symbols.end()) {
            u.problems.push_back("no entry " + entry);
            return false;
        }
        Walker w{p, u.problems, {}, {}};
        *top = 0;
        *s = w.walk(e->second, Place{}, top);
        if (!*top) u.problems.push_back(entry + " loads no constant stack top");
        return *top != 0;
    };
    Summary s;
    if (!entry_top(budget.entry, &u.top, &s)) return u;
    char* end;
    unsigned long floor = std::strtoul(budget.floor.c_str(), &end, 0);
    if (*end) {
        Summary other;
        unsigned t;
        if (!entry_top(budget.floor, &t, &other)) return u;
        floor = t;
    }
    u.floor = (unsigned)floor;
    u.deepest = (unsigned)s.deepest;
    u.via = s.via;
    if (u.floor > u.top) {
        u.problems.push_back(budget.entry + "'s stack top " + hex(u.top) + " lies below its floor " + hex(u.floor));
        return u;
    }
    if (!s.int_at.empty() && !budget.reserve)
        u.problems.push_back("an INT is made on " + budget.entry + "'s stack, which keeps no reserve for one: " + s.int_at);
    if (u.deepest + u.reserve > u.top - u.floor)
        u.problems.push_back(budget.entry + "'s stack: " + std::to_string(u.deepest) + " bytes deep (" + u.via + ") and " +
                             std::to_string(u.reserve) + " reserved do not fit the " + std::to_string(u.top - u.floor) +
                             " from " + hex(u.top) + " down to " + hex(u.floor));
    return u;
}

bool parse_pass(const std::string& text, PassBudget* budget) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    char* end = nullptr;
    unsigned long most = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end) return false;
    *budget = PassBudget{text.substr(0, colon), (unsigned)most};
    return true;
}

PassThrough pass_through(const Program& p, const std::string& entry) {
    PassThrough r;
    auto e = p.symbols.find(entry);
    if (e == p.symbols.end()) return r;
    // local labels inside the entry are symbols too: read on through them
    for (auto it = p.code.find(e->second); it != p.code.end() && r.instructions.size() < 32;
         it = p.code.find(it->second.next)) {
        r.instructions.push_back(it->second.text);
        if (split(it->second.text).op.rfind("ljmp", 0) == 0) {
            r.reached_far_jump = true;
            break;
        }
    }
    return r;
}

}  // namespace linkcheck
