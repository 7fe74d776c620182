// Wraps a flat real-mode image in an MZ header with no relocations.
// The image is laid out as: a zeroed stack area of 0400h bytes, then the
// flat binary (linked at 0400h). CS:IP = 0000:0400h, SS:SP = 0000:<sp>.
//
// usage: mzwrite IN.BIN OUT.EXE --extra N [--sp HEX] [--min-alloc PARAS]
//                [--symbols ELF] [--fit] [--report FILE] [--budget PARAS]
// Prints the code-and-data size and the resident paragraph count
// (L + slack) / 16 + 1, L being the offset of the last resident byte
// counted from 0400h and the slack cmake/dos.cmake's DOS_RESIZE_EXTRA; fails when
// that count does not cover PSP + image.
// All of the image is resident and kept unless the ELF's symbols
// resident_end and boot_kept_end (cmake/dos.ld) say where the resident part
// ends and where what is used after the resize ends: start-up code may lie
// behind both.
// --fit asks DOS for just the block the program keeps (min-alloc =
// max-alloc), not for all free memory: DOS can then load it into an upper
// memory block (LOADHIGH), and the resize only trims the page slack.
// --budget fails when the resident paragraph count passes PARAS.
// --report also writes the printed lines to FILE, for ./test.sh to show
// after a build that had nothing to link.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const unsigned kStackArea = 0x400;

static void put16(std::vector<unsigned char>& v, unsigned at, unsigned x) {
    v[at] = x & 0xFF;
    v[at + 1] = (x >> 8) & 0xFF;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mzwrite IN.BIN OUT.EXE --extra N [--sp HEX] [--min-alloc PARAS]\n");
        return 2;
    }
    unsigned sp = 0x3F2, slack = 0, min_alloc = 0, resident_end = 0, kept_end = 0, budget = 0;
    bool fit = false;
    const char* report_file = nullptr;
    std::string report;
    auto say = [&](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        report += line;
    };
    for (int i = 3; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--fit")) { fit = true; --i; continue; }
        if (i + 1 >= argc) { std::fprintf(stderr, "mzwrite: %s needs a value\n", argv[i]); return 2; }
        if (!std::strcmp(argv[i], "--sp")) sp = std::strtoul(argv[i + 1], nullptr, 16);
        else if (!std::strcmp(argv[i], "--extra")) slack = std::strtoul(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--min-alloc")) min_alloc = std::strtoul(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--report")) report_file = argv[i + 1];
        else if (!std::strcmp(argv[i], "--budget")) budget = std::strtoul(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--symbols")) {
            std::string cmd = std::string("nm ") + argv[i + 1];
            std::FILE* p = popen(cmd.c_str(), "r");
            char line[256], name[200], type;
            unsigned value;
            while (p && std::fgets(line, sizeof line, p))
                if (std::sscanf(line, "%x %c %199s", &value, &type, name) == 3) {
                    if (!std::strcmp(name, "resident_end")) resident_end = value;
                    if (!std::strcmp(name, "boot_kept_end")) kept_end = value;
                }
            if (!p || pclose(p) != 0) { std::fprintf(stderr, "mzwrite: cannot read %s\n", argv[i + 1]); return 1; }
        }
        else { std::fprintf(stderr, "mzwrite: unknown option %s\n", argv[i]); return 2; }
    }
    if (!slack) { std::fprintf(stderr, "mzwrite: no --extra\n"); return 2; }
    // the PSP, the stack area and the slack behind the last resident byte
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) { std::perror(argv[1]); return 1; }
    std::vector<unsigned char> body(kStackArea, 0);
    int c;
    while ((c = std::fgetc(in)) != EOF) body.push_back((unsigned char)c);
    std::fclose(in);

    if (!resident_end) resident_end = body.size();
    if (!kept_end) kept_end = body.size();
    if (resident_end <= kStackArea || resident_end > body.size() || kept_end > body.size() ||
        body.size() > 0xFFF0) {
        std::fprintf(stderr, "mzwrite: image size %zu out of range\n", body.size());
        return 1;
    }
    unsigned code_data = resident_end - kStackArea;
    unsigned last = code_data - 1;
    unsigned paras = (last + slack) / 16 + 1;
    unsigned needed = (0x100 + (kept_end > resident_end ? kept_end : resident_end) + 15) / 16;
    char line[512];
    std::snprintf(line, sizeof line, "%s: code and data %u bytes, resident %u paragraphs (image needs %u)\n",
                  argv[2], code_data, paras, needed);
    say(line);
    if (paras < needed) {
        std::fprintf(stderr, "mzwrite: resident size %u paragraphs does not cover the image (%u)\n",
                     paras, needed);
        return 1;
    }
    if (budget && paras > budget) {
        std::fprintf(stderr, "mzwrite: resident size %u paragraphs passes the budget of %u\n", paras, budget);
        return 1;
    }

    std::vector<unsigned char> hdr(32, 0);
    unsigned total = hdr.size() + body.size();
    unsigned max_alloc = 0xFFFF;
    if (fit) {
        // DOSBox reads the load image in whole 512-byte pages of the file:
        // the block must hold the last page too, and then what the resize
        // keeps.
        unsigned load_paras = (body.size() + 15) / 16;
        unsigned paged = ((total + 511) / 512 * 512 - hdr.size() + 15) / 16;
        unsigned block = 16 + (paged > load_paras ? paged : load_paras);
        if (block < paras) block = paras;
        min_alloc = max_alloc = block - 16 - load_paras;
        std::snprintf(line, sizeof line, "%s: asks DOS for %u paragraphs\n", argv[2], block);
        say(line);
    }
    hdr[0] = 'M';
    hdr[1] = 'Z';
    put16(hdr, 2, total % 512);
    put16(hdr, 4, (total + 511) / 512);
    put16(hdr, 6, 0);              // relocations
    put16(hdr, 8, hdr.size() / 16); // header paragraphs
    put16(hdr, 10, min_alloc);
    put16(hdr, 12, max_alloc);
    put16(hdr, 14, 0);             // SS
    put16(hdr, 16, sp);
    put16(hdr, 20, kStackArea);    // IP
    put16(hdr, 22, 0);             // CS
    put16(hdr, 24, 0x1C);          // relocation table offset

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) { std::perror(argv[2]); return 1; }
    std::fwrite(hdr.data(), 1, hdr.size(), out);
    std::fwrite(body.data(), 1, body.size(), out);
    if (std::fclose(out) != 0) return 1;
    if (report_file) {
        std::FILE* r = std::fopen(report_file, "w");
        if (!r || std::fputs(report.c_str(), r) < 0 || std::fclose(r) != 0) { std::perror(report_file); return 1; }
    }
    return 0;
}
