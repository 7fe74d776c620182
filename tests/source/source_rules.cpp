/*
 * Scans C++ source as plain text, without compiling it. The asm and include readers both start
 * from code_only, which overwrites characters and removes none, so an offset or line number found
 * in the blanked copy also holds in the original. Nothing is kept between calls.
 */
#include "source_rules.h"

#include <algorithm>
#include <cctype>

namespace source_rules {

// Only the first folder counts: "a/b/c.h" gives "a", and a bare file name gives "".
std::string folder_of(const std::string& path) {
    auto slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string code_only(const std::string& text) {
    std::string out = text;
    size_t i = 0, n = text.size();
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < n) {
        char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t e = text.find('\n', i);
            if (e == std::string::npos) e = n;
            blank(i, e);
            i = e;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            e = e == std::string::npos ? n : e + 2;
            blank(i, e);
            i = e;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum((unsigned char)text[i - 1]) || text[i - 1] == '_'))) {
            // R"delim( ... )delim"
            size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            // The delimiter belongs to the end mark: for R"x(asm(""))x" it is )x", so the quotes
            // and parentheses inside do not end the literal.
            std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            size_t e = text.find(close, open + 1);
            e = e == std::string::npos ? n : e + close.size();
            blank(i, e);
            i = e;
        } else if (c == '"' || c == '\'') {
            // A backslash takes the next character with it, so \" does not close the string. A
            // newline does, which keeps an unpaired quote from blanking the lines after it.
            size_t k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            // An escape at the very end can carry k past n.
            size_t e = std::min(k + 1, n);
            blank(i, e);
            i = e;
        } else {
            ++i;
        }
    }
    return out;
}

std::vector<int> asm_lines(const std::string& text) {
    std::string code = code_only(text);
    std::vector<int> lines;
    auto word = [](char ch) { return std::isalnum((unsigned char)ch) || ch == '_'; };
    int line = 1;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '\n') {
            ++line;
            continue;
        }
        if (!word(code[i]) || (i > 0 && word(code[i - 1]))) continue;
        size_t e = i;
        while (e < code.size() && word(code[e])) ++e;
        std::string w = code.substr(i, e - i);
        if (w == "asm" || w == "__asm" || w == "__asm__") {
            // Lines come in rising order, so comparing with the last entry is enough to list each
            // once.
            if (lines.empty() || lines.back() != line) lines.push_back(line);
        }
        // The loop's ++i then lands on e itself, which may be a newline that still has to be
        // counted.
        i = e - 1;
    }
    return lines;
}

std::vector<Include> includes(const std::string& text) {
    std::string code = code_only(text);
    std::vector<Include> out;
    int line = 1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // The directive is read from the code; the path from the text,
        // where the quotes were not blanked.
        std::string c = code.substr(start, end - start);
        size_t k = c.find_first_not_of(" \t");
        if (k != std::string::npos && c[k] == '#') {
            size_t d = c.find_first_not_of(" \t", k + 1);
            if (d != std::string::npos && c.compare(d, 7, "include") == 0) {
                std::string t = text.substr(start, end - start);
                // d was found in the blanked line but fits here too: in "  #  include
                // "host/layout.h"" it is 5, and the search from 12 meets the quote at 13.
                size_t q = t.find('"', d + 7);
                size_t q2 = q == std::string::npos ? q : t.find('"', q + 1);
                if (q2 != std::string::npos) out.push_back({line, t.substr(q + 1, q2 - q - 1)});
            }
        }
        if (end == text.size()) break;
        start = end + 1;
        ++line;
    }
    return out;
}

}  // namespace source_rules
