/*
 * Disassembles the whole ELF with objdump and collects the lines behind the symbol's label in
 * address order, without following branches; a failed popen or an absent symbol gives an empty
 * result with reached_far_jump false, which the tests' ASSERT_TRUE catches.
 */
#include "pass_through.h"

#include <cstdio>
#include <regex>

PassThrough pass_through(const std::string& elf, const std::string& symbol) {
    PassThrough result;
    std::string cmd = "objdump -d -Mi8086 --no-show-raw-insn " + elf;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return result;
    char buf[512];
    bool inside = false;
    std::regex insn(R"(^\s*[0-9a-f]+:\s+(\S.*)$)");
    while (fgets(buf, sizeof buf, p)) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.find("<" + symbol + ">:") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside || result.reached_far_jump) continue;
        std::smatch m;
        // local labels inside the entry show up as symbols: read on through them
        if (!std::regex_search(line, m, insn)) continue;
        std::string text = m[1];
        while (!text.empty() && text.back() == ' ') text.pop_back();
        result.instructions.push_back(text);
        if (text.rfind("ljmp", 0) == 0) result.reached_far_jump = true;
        // The 32nd instruction may itself be the far jump, as the flag is set first; otherwise it
        // stays false.
        if (result.instructions.size() == 32) break;  // no far jump in reach
    }
    pclose(p);
    return result;
}
