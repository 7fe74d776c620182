/*
 * Boots a real DOS in QEMU and plays the person at its keyboard. Before the start, mtools commands
 * write the test's files into a hard-disk image and floppy images; boot() adds CONFIG.SYS and
 * AUTOEXEC.BAT, forks the emulator and talks QMP with it over two pipes. run() then polls the text
 * screen, lets event_on() turn it into an Event and passes that to the caller's handler, which
 * answers with keys and disk changes over the same pipes. The process id, the pipe ends and the
 * last screen are shared state, and batch lines and CONFIG.SYS lines count only when given before
 * boot(). What a run left is read from the images afterwards.
 */
#include "realdos.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "dosbox.h"
#include "shared.h"

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as set, so it overrides the built-in value with an empty
// one instead of falling back to it.
std::string from_setting(const char* name, const char* built_in) {
    const char* v = std::getenv(name);
    if (v) return v;
    return built_in;
}

// A quote inside the path closes the string, adds an escaped quote and opens the string again:
// it's becomes 'it'\''s'.
std::string sq(const fs::path& p) {  // single-quoted for sh
    std::string s = "'";
    for (char c : p.string()) s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

// The line goes through sh, so paths in it need sq(). Both output streams are thrown away and the
// exit status alone decides; a caller that cares adds its own failure message.
bool run_ok(const std::string& line) { return std::system((line + " >/dev/null 2>&1").c_str()) == 0; }

// Turns 3D\C3.VKT into ::/3D/C3.VKT; leading slashes are dropped, so \3D and 3D mean the same. The
// result begins with the three characters ::/, which put() and make_dir() count on. A drive letter
// is not stripped, so C:\RC.TXT has to be given as RC.TXT.
std::string mtools_path(const std::string& dos_path) {
    std::string p = dos_path;
    std::replace(p.begin(), p.end(), '\\', '/');
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    return "::/" + p;
}

std::string upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for the negative values a plain char
    // can have.
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

std::string trim(const std::string& s) {
    // On a blank string both searches give npos, and the test of a below returns "" before any
    // substr is tried.
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string dos_lines(const std::vector<std::string>& v) {
    std::string s;
    for (auto& l : v) s += l + "\r\n";
    return s;
}

// Escapes quotes and backslashes and nothing else, so the text must hold no control characters,
// which JSON does not allow raw in a string.
std::string json_string(const std::string& s) {
    std::string o = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o + "\"";
}

// The string value of "return" in a QMP reply; "" for any other reply.
std::string json_return_string(const std::string& line) {
    size_t at = line.find("\"return\"");
    if (at == std::string::npos) return "";
    // The 8 skips the word with its two quotes. A value that does not open with a quote, such as
    // the object in {"return": {}}, gives "".
    at = line.find_first_not_of(" :", at + 8);
    if (at == std::string::npos || line[at] != '"') return "";
    std::string out;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\' || i + 1 >= line.size()) {
            out += line[i];
            continue;
        }
        char e = line[++i];
        if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == 't') out += '\t';
        else if (e == 'u' && i + 4 < line.size()) {
            out += (char)std::stoi(line.substr(i + 1, 4), nullptr, 16);
            i += 4;
        } else out += e;
    }
    return out;
}

const std::regex kPromptLine("Please insert disk labeled (\\S+) in drive A:");

}  // namespace

std::string realdos_boot_image() { return from_setting("REALDOS_BOOT_IMAGE", REALDOS_BOOT_IMAGE_DEFAULT); }
std::string realdos_umb_boot_image() {
    return from_setting("REALDOS_UMB_BOOT_IMAGE", REALDOS_UMB_BOOT_IMAGE_DEFAULT);
}
std::string realdos_hard_disk() { return from_setting("REALDOS_HARD_DISK", REALDOS_HARD_DISK_DEFAULT); }
std::string realdos_how_to() {
    return "no DOS boot disk: set REALDOS_BOOT_IMAGE to a 1.44 MB boot floppy image (docs/testing.md)";
}
std::string realdos_umb_how_to() {
    return "no boot disk with upper memory: set REALDOS_UMB_BOOT_IMAGE to one (environment, or cmake "
           "-DREALDOS_UMB_BOOT_IMAGE=...), e.g. made by tools/make-umb-bootdisk.sh; see the README's real-kernel lane";
}

std::vector<std::string> Screen::last(size_t n) const {
    std::vector<std::string> out;
    for (auto& r : rows)
        if (!trim(r).empty()) out.push_back(r);
    // With n = 0 nothing is cut and the caller gets every row that is not blank, otherwise the
    // lowest n of them. The rows keep their leading blanks, so comparisons with whole lines still
    // see them.
    if (n && out.size() > n) out.erase(out.begin(), out.end() - n);
    return out;
}

bool Screen::shows(const std::string& t) const {
    for (auto& r : rows)
        if (r.find(t) != std::string::npos) return true;
    return false;
}

// Blank rows at the bottom are dropped down to a single newline, so an empty screen gives just
// "\n".
std::string Screen::text() const {
    std::string s;
    for (auto& r : rows) s += r + "\n";
    while (s.size() > 1 && s[s.size() - 1] == '\n' && s[s.size() - 2] == '\n') s.pop_back();
    return s;
}

// A Break that DOS takes in one of the launcher's Display String calls
// shows "^C" and a new line, and DOS makes the call again: the piece it was
// showing starts over on the next row, and a prompt may stand split over
// two rows ("...labeled ^C", "QRLSWAP2 in drive A:"). The piece broken off
// began on the row of the ^C or the one above (" in drive A:\r\nPress
// ..." spans two), where the text before the ^C begins the text after it;
// the earliest such start is taken, the longest text shown twice. A ^C
// with nothing after it stays: DOS has not gone on yet, and what stands
// above it (a report already answered) asks for nothing now.
Screen Screen::without_breaks() const {
    std::string t;
    for (size_t i = 0; i < rows.size(); ++i) t += (i ? "\n" : "") + rows[i];
    // Each pass takes one ^C out of the text or leaves the loop, so it ends. Rows are joined with
    // newlines first because the piece broken off may reach over a row's end.
    for (size_t at; (at = t.find("^C")) != std::string::npos;) {
        const std::string before = t.substr(0, at);
        std::string after = t.substr(at + 2);
        if (after.find_first_not_of("\n ") == std::string::npos) break;
        if (after[0] == '\n') after.erase(0, 1);
        size_t row = before.rfind('\n');
        // row is the newline in front of the ^C's row, and from the one in front of the row above;
        // the search starts at 0 when there is no such row.
        size_t from = row == std::string::npos || row == 0 ? 0 : before.rfind('\n', row - 1);
        from = from == std::string::npos ? 0 : from;
        size_t start = before.size();
        // If "Please ins" was broken off and the text after the ^C begins "Please insert", the
        // match at its P drops the ten characters shown first. If nothing matches, start stays at
        // the end and the two parts are simply joined: "labeled " and "QRLSWAP2 in drive A:" stand
        // in one row again.
        for (size_t p = from; p < before.size(); ++p)
            if (after.compare(0, before.size() - p, before, p) == 0) {
                start = p;
                break;
            }
        t = before.substr(0, start) + after;
    }
    Screen out;
    std::istringstream in(t);
    for (std::string r; std::getline(in, r);) out.rows.push_back(r);
    return out;
}

const char* kind_name(Event::Kind k) {
    switch (k) {
    case Event::DiskPrompt: return "DiskPrompt";
    case Event::ErrorReport: return "ErrorReport";
    case Event::Fatal: return "Fatal";
    case Event::Critical: return "Critical";
    case Event::Phantom: return "Phantom";
    case Event::ShellBreak: return "ShellBreak";
    case Event::Pause: return "Pause";
    case Event::GuestWaits: return "GuestWaits";
    case Event::BenchMark: return "BenchMark";
    }
    return "?";
}

// GoogleTest finds this by argument-dependent lookup and prints an Event by its kind and label
// instead of as raw bytes.
void PrintTo(const Event& e, std::ostream* os) { *os << kind_name(e.kind) << " " << e.label; }

// Tells what the screen is asking for, from its lowest rows that are not blank. Most texts must
// stand on the last such row, so a question that later output has pushed up no longer counts. The
// programs' own lines are compared whole and come before the looser, case-blind search for DOS's
// texts. When the result is false, e is left as it was.
bool event_on(const Screen& shown, Event& e) {
    const Screen s = shown.without_breaks();
    auto l = s.last(3);
    if (l.empty()) return false;
    const std::string& last = l.back();
    const std::string prev = l.size() >= 2 ? l[l.size() - 2] : "";
    // The label stands higher than the line before the last when the
    // prompt is shown again after a Break.
    if (last == "Press [ENTER] when disk is inserted") {
        auto up = s.last(5);
        // The decrement in the condition comes before the body, so the search starts at the row
        // above the last and goes up: with five rows it visits 3, 2, 1, 0. The nearest prompt
        // wins. When none is found, the code goes on to the checks below.
        for (size_t i = up.size() - 1; i-- > 0;) {
            std::smatch m;
            if (std::regex_search(up[i], m, kPromptLine)) {
                e = {Event::DiskPrompt, m[1]};
                return true;
            }
        }
    }
    if (last == "Press [ENTER] to return to Quorel") {
        std::string label;
        // There is no break, so the lowest matching row of the four gives the label; it stays ""
        // when none begins with "Error ".
        for (auto& r : s.last(4))
            if (r.rfind("Error ", 0) == 0) label = r;
        e = {Event::ErrorReport, label};
        return true;
    }
    // whole: a screen read while DOS shows the line must not answer it twice
    if (last == "Fatal error has occurred. Press any key!") {
        e = {Event::Fatal, last};
        return true;
    }
    std::string up = upper(last);
    // "(A)bort, (I)gnore, (R)etry, (F)ail?" or "Abort, Retry, Fail?"
    if (up.find("BORT") != std::string::npos && up.find("ETRY") != std::string::npos) {
        e = {Event::Critical, trim(prev)};
        return true;
    }
    // Looked for in all the rows taken, as this request need not stand on the last one.
    for (auto& r : l)
        if (upper(r).find("INSERT DISKETTE") != std::string::npos) {
            e = {Event::Phantom, trim(r)};
            return true;
        }
    if (up.find("TERMINATE BATCH") != std::string::npos) {
        e = {Event::ShellBreak, trim(last)};
        return true;
    }
    if (up.find("PRESS ANY KEY TO CONTINUE") != std::string::npos) {
        e = {Event::Pause, ""};
        return true;
    }
    if (last == "C3.VKT waits for a key") {
        e = {Event::GuestWaits, ""};
        return true;
    }
    if (last.rfind("BENCH MARK ", 0) == 0) {
        e = {Event::BenchMark, trim(last.substr(11))};
        return true;
    }
    return false;
}

namespace {

// The screen, its Breaks undone, down to its last "Please insert disk
// labeled" row.
std::string prompt_rows(const Screen& shown) {
    const Screen s = shown.without_breaks();
    size_t end = 0;
    // No break here: the last matching row sets the end. Without a prompt on the screen the result
    // is "".
    for (size_t i = 0; i < s.rows.size(); ++i)
        if (std::regex_search(s.rows[i], kPromptLine)) end = i + 1;
    std::string out;
    for (size_t i = 0; i < end; ++i) out += s.rows[i] + "\n";
    return out;
}

}  // namespace

// Each test name has a directory of its own, emptied first so that no image or log of an earlier
// run is taken for a result of this one. MTOOLS_SKIP_CHECK makes mtools skip most of its sanity
// checks on an image's geometry.
RealDos::RealDos(const std::string& name) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    dir_ = scenario_root() / "realdos" / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    disks_ = dir_ / "disks";
    // Without a boot image DOS cannot be started at all, so no hard disk is made.
    if (realdos_boot_image().empty() && realdos_umb_boot_image().empty()) return;
    prepare_hard_disk();
}

RealDos::RealDos() : RealDos(current_test_name()) {}

RealDos::~RealDos() {
    // The emulator goes first, so that none outlives its test; stop() does nothing when it has
    // already ended.
    stop();
    if (transcript_) std::fclose(transcript_);
}

void RealDos::prepare_hard_disk() {
    hd_ = dir_ / "hd.img";
    const std::string given = realdos_hard_disk();
    if (!given.empty()) {
        std::error_code ec;
        fs::copy_file(given, hd_, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ADD_FAILURE() << "REALDOS_HARD_DISK " << given << ": " << ec.message();
            return;
        }
        // copy_file takes over the permissions as well, so a read-only original would give a copy
        // that neither mtools nor QEMU could write to.
        fs::permissions(hd_, fs::perms::owner_write, fs::perm_options::add);
        // the first partition's start, from the partition table
        std::ifstream in(hd_, std::ios::binary);
        unsigned char mbr[512] = {};
        in.read((char*)mbr, sizeof mbr);
        // Bytes 1C6h to 1C9h are the start sector in the first partition entry, low byte first: 3F
        // 00 00 00 is sector 63, which makes an offset of 32,256 bytes. The last byte is widened
        // before its shift so that it cannot run into an int's sign bit. Without the 55 AA
        // signature hd_offset_ is left alone.
        if (mbr[510] == 0x55 && mbr[511] == 0xAA)
            hd_offset_ = 512L * (mbr[0x1C6] | mbr[0x1C7] << 8 | mbr[0x1C8] << 16 | (long)mbr[0x1C9] << 24);
    } else {
        // 65 cylinders of 16 heads and 63 sectors (32 MB), the geometry the
        // BIOS gives DOS for this disk, and one FAT16 partition from sector 63
        // to the last cylinder's end, as DOS's FDISK lays it out
        constexpr long heads = 16, per_track = 63, sectors = 65 * heads * per_track, start = per_track;
        unsigned char mbr[512] = {};
        unsigned char* entry = mbr + 0x1BE;
        // FreeDOS computes each CHS field from the LBA fields by that
        // geometry and warns of a "suspect partition" at every boot where
        // they differ (a table made for 255 heads)
        auto chs = [&](unsigned char* at, long lba) {
            const long c = lba / (heads * per_track);
            at[0] = (unsigned char)(lba / per_track % heads);
            at[1] = (unsigned char)(lba % per_track + 1 | (c >> 2 & 0xC0));
            at[2] = (unsigned char)c;
        };
        chs(entry + 1, start);
        entry[4] = 0x06;  // FAT16
        chs(entry + 5, sectors - 1);
        // Start and length are stored low byte first: 63 and 65,520 - 63 = 65,457.
        for (int i = 0; i < 4; ++i) {
            entry[8 + i] = (unsigned char)(start >> 8 * i);
            entry[12 + i] = (unsigned char)((sectors - start) >> 8 * i);
        }
        mbr[510] = 0x55;
        mbr[511] = 0xAA;
        {
            // The block around this stream closes it, so the table is in the file before
            // resize_file stretches it to 33,546,240 bytes; mkfs.fat needs the full size to lay
            // out the partition.
            std::ofstream out(hd_, std::ios::binary | std::ios::trunc);
            out.write((const char*)mbr, sizeof mbr);
        }
        std::error_code ec;
        fs::resize_file(hd_, sectors * 512, ec);
        // mkfs.fat often lives in a directory that an ordinary user's PATH leaves out.
        const std::string sbin = "PATH=\"$PATH:/usr/sbin:/sbin\" ";
        // The offset tells mkfs.fat where in the image to write; the hidden-sector count (-h) puts
        // the same 63 into the boot sector, and -g gives it the heads and sectors of the partition
        // table. All three have to agree with the table above.
        if (ec || !run_ok(sbin + "mkfs.fat -F 16 --offset 63 -h 63 -g 16/63 " + sq(hd_))) {
            ADD_FAILURE() << "could not make the hard-disk image " << hd_ << " (mkfs.fat)";
            return;
        }
        hd_offset_ = start * 512;
    }
}

// mtools takes image@@offset, in bytes, for a partition inside an image. The quoted path and the
// suffix touch, so sh passes them on as one word.
std::string RealDos::c_image_arg() const { return sq(hd_) + "@@" + std::to_string(hd_offset_); }

void RealDos::put(const path& host_file, const std::string& dos_path) {
    if (!fs::is_regular_file(host_file)) {
        ADD_FAILURE() << "no such file " << host_file;
        return;
    }
    std::string p = mtools_path(dos_path);
    size_t slash = p.rfind('/');
    // The slash of ::/ is at index 2, so a larger index means there is a directory to make first.
    // In ::/3D/C3.VKT the last slash is at 5, and the part handed on is 3D; for ::/PROBE.EXE there
    // is nothing to make.
    if (slash > 3) make_dir(p.substr(3, slash - 3));
    if (!run_ok("mcopy -o -i " + c_image_arg() + " " + sq(host_file) + " " + sq(p)))
        ADD_FAILURE() << "mcopy " << host_file << " to C:" << dos_path;
}

void RealDos::write(const std::string& dos_path, const std::string& bytes) {
    const fs::path tmp = dir_ / "put.tmp";
    // The stream is a temporary that closes at the end of this statement, so the bytes are all in
    // the file when put() copies it.
    std::ofstream(tmp, std::ios::binary) << bytes;
    put(tmp, dos_path);
    fs::remove(tmp);
}

void RealDos::make_dir(const std::string& dos_dir) {
    std::string p = mtools_path(dos_dir), sofar = "::";
    std::stringstream parts(p.substr(3));
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty()) continue;
        sofar += "/" + part;
        // mmd's result is ignored on purpose: a directory that is already there is no failure.
        // 3D\3DSYS makes ::/3D first and then ::/3D/3DSYS, since a parent must exist before its
        // child.
        run_ok("mmd -i " + c_image_arg() + " " + sq(sofar));
    }
}

void RealDos::remove(const std::string& dos_path) {
    if (!run_ok("mdel -i " + c_image_arg() + " " + sq(mtools_path(dos_path)))) ADD_FAILURE() << "mdel C:" << dos_path;
}

std::string RealDos::read(const std::string& dos_path) const { return file_of(hd_, dos_path, hd_offset_); }

bool RealDos::exists(const std::string& dos_path) const {
    int st = -1;
    capture("mdir -b -i " + c_image_arg() + " " + sq(mtools_path(dos_path)), &st);
    return st == 0;
}

// Gives the names below dos_dir, relative to it, subdirectories with their own contents included:
// for 3D, the entry 3D/C3.VKT becomes C3.VKT. The slash added to the prefix keeps a name like
// 3DX/A from matching, and the directory's own entry is left out.
std::set<std::string> RealDos::files_on_c(const std::string& dos_dir) const {
    std::set<std::string> all = files_in(hd_, hd_offset_), out;
    std::string prefix = dos_dir;
    std::replace(prefix.begin(), prefix.end(), '\\', '/');
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    for (auto& f : all)
        if (f.rfind(prefix, 0) == 0 && f != prefix) out.insert(f.substr(prefix.size()));
    return out;
}

// Adds batch lines, so it must be called right after the cmd() whose result is wanted; another
// program run in between would replace the errorlevel.
void RealDos::errorlevel_to(const std::string& dos_file) {
    for (auto& l : Dosbox::errorlevel_script(dos_file)) cmd(l);
}

// Takes the first line that is RC= and one to three digits, such as RC=0, and gives -1 when there
// is none. The limit on the length also keeps stoi within its range.
int RealDos::rc(const std::string& dos_file) const {
    for (auto& l : lines(read(dos_file))) {
        std::string t = trim(l);
        if (t.rfind("RC=", 0) == 0 && t.size() > 3 && t.size() <= 6 &&
            t.find_first_not_of("0123456789", 3) == std::string::npos)
            return std::stoi(t.substr(3));
    }
    return -1;
}

// Lists the 512-byte sectors that hold the file, in the order of its cluster chain. They count
// from the start of the image, not of the partition, as the sector numbers in boot()'s blkdebug
// rules do.
std::vector<long> RealDos::sectors_on_c(const std::string& dos_path) const {
    std::vector<long> out;
    unsigned char bpb[64] = {};
    std::ifstream in(hd_, std::ios::binary);
    in.seekg(hd_offset_);
    in.read((char*)bpb, sizeof bpb);
    auto word = [&](int at) { return (long)(bpb[at] | bpb[at + 1] << 8); };
    const long per_cluster = bpb[13], reserved = word(14), fats = bpb[16], root = word(17), per_fat = word(22);
    // A boot sector that could not be read is all zero here and fails this test too, so the list
    // comes back empty.
    if (word(11) != 512 || !per_cluster) return out;
    // The data area follows the reserved sectors, the FATs and the root directory with its 32-byte
    // entries. With the partition at 63, 1 reserved sector, 2 FATs of 32 sectors and 512 root
    // entries it starts at 63 + 1 + 64 + 32 = 160.
    const long data = hd_offset_ / 512 + reserved + fats * per_fat + root * 32 / 512;
    // "::/3D/C3.VKT <39> <45-48>"
    const std::string chain = capture("mshowfat -i " + c_image_arg() + " " + sq(mtools_path(dos_path)));
    static const std::regex kRun("<([0-9]+)(-([0-9]+))?>");
    for (auto it = std::sregex_iterator(chain.begin(), chain.end(), kRun); it != std::sregex_iterator(); ++it) {
        long from = std::stol((*it)[1]), to = (*it)[3].matched ? std::stol((*it)[3]) : from;
        // Clusters are numbered from 2, so cluster 2 sits at data itself; with 4 sectors to a
        // cluster, cluster 39 begins 37 * 4 = 148 sectors further on.
        for (long c = from; c <= to; ++c)
            for (long k = 0; k < per_cluster; ++k) out.push_back(data + (c - 2) * per_cluster + k);
    }
    return out;
}

// The first request runs the script that makes the disks, and the existence of disks_ marks that
// as done. A name the script did not provide gets a blank formatted disk. Later calls return the
// same image, with whatever the test or the run has written to it.
fs::path RealDos::disk(const std::string& name) {
    const fs::path img = disks_ / (name + ".IMG");
    if (fs::exists(img)) return img;
    if (!fs::exists(disks_)) {
        const std::string line = "cd " + sq(SOURCE_DIR) + " && BUILD_DIR=" + sq(BUILD_DIR) +
                                 " timeout 60 tools/make-disks.sh " + sq(disks_);
        int st = -1;
        const std::string out = capture(line + " 2>&1", &st);
        if (st != 0) ADD_FAILURE() << "tools/make-disks.sh failed:\n" << out;
        if (fs::exists(img)) return img;
    }
    // a blank disk of the test's own, with a serial of its own
    unsigned serial = 0x5EED0000u + (unsigned)(std::hash<std::string>{}(name) & 0xFFFF);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", serial);
    // The name goes into the command unquoted and becomes the volume label, so it has to be a
    // plain word of at most 11 characters.
    if (!run_ok("mformat -C -f 1440 -N " + std::string(hex) + " -v " + name + " -i " + sq(img) + " ::"))
        ADD_FAILURE() << "mformat " << img;
    return img;
}

void RealDos::prepare_boot_disk() {
    boot_ = dir_ / "boot.img";
    const std::string given = umb_ ? realdos_umb_boot_image() : realdos_boot_image();
    std::error_code ec;
    fs::copy_file(given, boot_, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        ADD_FAILURE() << (umb_ ? "REALDOS_UMB_BOOT_IMAGE " : "REALDOS_BOOT_IMAGE ") << given << ": " << ec.message();
        return;
    }
    fs::permissions(boot_, fs::perms::owner_write, fs::perm_options::add);
    const std::string a = sq(boot_);
    // The disk's own CONFIG.SYS without its shell and BREAK lines; the shell
    // it names (COMMAND.COM unless told otherwise) is copied to C:.
    std::vector<std::string> config;
    std::string shell = "COMMAND.COM";
    for (auto& l : lines(capture("mtype -i " + a + " ::CONFIG.SYS"))) {
        // A line without an equals sign is taken whole as its key; it matches none of the names
        // below unless it is that bare word, and is kept.
        std::string key = upper(trim(l.substr(0, l.find('='))));
        if (key == "SHELL" || key == "SHELLHIGH") {
            std::string v = trim(l.substr(l.find('=') + 1));
            // Cut at the first blank and then after the last backslash or colon: A:\DOS\SH.COM /P
            // gives SH.COM. The file itself is fetched below from the boot disk's root directory.
            v = v.substr(0, v.find(' '));
            size_t cut = v.find_last_of("\\:");
            if (cut != std::string::npos) v = v.substr(cut + 1);
            if (!v.empty()) shell = upper(v);
            continue;
        }
        if (key == "BREAK") continue;
        config.push_back(l);
    }
    const fs::path shell_file = dir_ / "shell.tmp";
    if (!run_ok("mcopy -n -i " + a + " " + sq("::/" + shell) + " " + sq(shell_file)))
        ADD_FAILURE() << "the boot disk has no " << shell;
    // Stored as COMMAND.COM whatever its real name, so that the SHELL lines below fit any boot
    // disk. DOS's shell reloads part of itself from disk, and by then another disk may be in A:,
    // so it has to live on C:.
    put(shell_file, "COMMAND.COM");
    fs::remove(shell_file);
    // FreeDOS's shell takes the batch file to run after /P; another DOS's
    // runs \AUTOEXEC.BAT of the boot disk, which hands over to C:'s.
    const bool freedos = run_ok("mdir -b -i " + a + " ::/KERNEL.SYS");
    config.push_back(freedos ? "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P:C:\\AUTOEXEC.BAT"
                             : "SHELL=C:\\COMMAND.COM C:\\ /E:1024 /P");
    for (auto& l : config_) config.push_back(l);
    const fs::path tmp = dir_ / "config.tmp";
    std::ofstream(tmp, std::ios::binary) << dos_lines(config);
    if (!run_ok("mcopy -o -i " + a + " " + sq(tmp) + " ::/CONFIG.SYS")) ADD_FAILURE() << "CONFIG.SYS";
    if (!freedos) {
        std::ofstream(tmp, std::ios::binary) << "@C:\\AUTOEXEC.BAT\r\n";
        if (!run_ok("mcopy -o -i " + a + " " + sq(tmp) + " ::/AUTOEXEC.BAT")) ADD_FAILURE() << "AUTOEXEC.BAT";
    }
    fs::remove(tmp);
}

bool RealDos::boot() {
    prepare_boot_disk();
    put(dos_program("QEXIT.EXE"), "QEXIT.EXE");
    std::vector<std::string> autoexec = {"@echo off", "C:", "cd \\"};
    autoexec.insert(autoexec.end(), lines_.begin(), lines_.end());
    autoexec.push_back("C:\\QEXIT");
    write("AUTOEXEC.BAT", dos_lines(autoexec));
    // put(), write() and prepare_boot_disk() report trouble as test failures and not as results,
    // so this is where they stop the start. A failure recorded earlier in the same test stops it
    // as well.
    if (::testing::Test::HasFailure()) return false;

    // timeout is a second guard beside run()'s own limit, longer when instruction counting may
    // slow the guest; -k sends a KILL five seconds after the first signal. With -no-reboot a reset
    // of the guest ends QEMU instead of starting DOS again.
    std::vector<std::string> args = {"timeout", "-k", "5", icount_shift_ >= 0 ? "1800" : "300", "qemu-system-i386",
                                     "-accel", "tcg", "-m", "16",
                                     "-nic", "none", "-display", "none", "-no-reboot", "-boot", "a",
                                     "-global", "isa-fdc.fdtypeA=144", "-global",
                                     drives_ == 2 ? "isa-fdc.fdtypeB=144" : "isa-fdc.fdtypeB=none",
                                     "-drive", "file=" + boot_.string() + ",format=raw,if=floppy,index=0"};
    // change() compares against these, so they must say the same as the -drive arguments.
    in_drive_[0] = boot_;
    in_drive_[1] = boot_b_;
    if (drives_ == 2) {
        args.push_back("-drive");
        args.push_back(boot_b_.empty() ? "if=floppy,index=1"
                                       : "file=" + boot_b_.string() + ",format=raw,if=floppy,index=1");
    }
    if (icount_shift_ >= 0) {
        args.push_back("-icount");
        args.push_back("shift=" + std::to_string(icount_shift_) + ",align=on,sleep=on");
    }
    // The BIOS's INT 13h serves C: to DOS either way; on IDE, SeaBIOS polls
    // the controller's status and, with many QEMUs at once, sometimes waits
    // out its 32-second timeout for a read long done (measured: 3 boots in
    // 16). Its virtio disk is polled in memory and never stalled. But under
    // a memory manager the BIOS runs in V86 mode, where SeaBIOS enters its
    // virtio driver's 32-bit code through an SMI; now and then QEMU 7.2's
    // TCG takes that SMI in the manager's own ring-0 code, and SeaBIOS then
    // runs on the manager's stack: a triple fault (about 1 boot in 3 with
    // JemmEx). Its IDE driver is 16-bit code.
    std::string hd = hd_.string();
    if (!bad_sectors_.empty()) {
        const fs::path rules = dir_ / "bad-sectors.cfg";
        std::ofstream out(rules);
        for (long sector : bad_sectors_)
            out << "[inject-error]\nevent = \"read_aio\"\nerrno = \"5\"\nsector = \"" << sector << "\"\n";
        // blkdebug fails reads of the listed sectors with error 5, an I/O error, while the image
        // stays as it is, so mtools can still read the whole of it.
        hd = "blkdebug:" + rules.string() + ":" + hd;
    }
    args.push_back("-drive");
    args.push_back("file=" + hd + ",format=raw,if=" + (umb_ ? "ide" : "virtio") +
                   (hd_bps_ ? ",throttling.bps-total=" + std::to_string(hd_bps_) : ""));
    if (d_drive_) {
        const fs::path d = dir_ / "hd-d.img";
        std::error_code ec;
        // D: is a copy of C: as it stands now, with AUTOEXEC.BAT and everything put before; the
        // two go their own ways from here.
        fs::copy_file(hd_, d, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ADD_FAILURE() << "D: " << ec.message();
            return false;
        }
        args.push_back("-drive");
        args.push_back("file=" + d.string() + ",format=raw,if=virtio");
    }
    // isa-debug-exit ends QEMU when the guest writes to port F4h, with the exit status 2 * value +
    // 1, so a written 0 arrives as 1. The QMP channel goes over stdin and stdout, which the child
    // ties to the pipes below.
    for (const char* a : {"-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", "-qmp", "stdio"}) args.push_back(a);

    int in[2], out[2];
    if (pipe(in) || pipe(out)) {
        ADD_FAILURE() << "pipe";
        return false;
    }
    const std::string err = (dir_ / "qemu.log").string();
    std::ofstream(dir_ / "qemu.cmd") << [&] {
        std::string s;
        for (auto& a : args) s += a + " ";
        return s + "\n";
    }();
    pid_t pid = fork();
    if (pid == 0) {
        // Child and parent both set the group, so it exists whichever of them runs first; stop()
        // kills the whole group, timeout and QEMU together.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (e >= 0) dup2(e, 2);
        // Among these are the child's copies of the parent's pipe ends. Left open, they would keep
        // the pipes alive after one side has gone.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit and not exit: the test program's buffers and exit handlers belong to the parent
        // and must not run twice.
        _exit(127);
    }
    // The parent gives up the child's ends, so that a read finds the end of the stream once QEMU
    // has gone.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork";
        return false;
    }
    setpgid(pid, pid);
    pid_ = pid;
    to_qemu_ = in[1];
    from_qemu_ = out[0];
    // -2 means not ended yet; running() puts the exit status here and stop() puts -1.
    status_ = -2;
    started_ = std::chrono::steady_clock::now();
    transcript_ = std::fopen((dir_ / "screens.txt").c_str(), "w");
    std::string greeting;
    if (!read_line(greeting, 20) || greeting.find("QMP") == std::string::npos) {
        ADD_FAILURE() << "QEMU did not start; see " << err;
        stop();
        return false;
    }
    // QMP refuses other commands until this one has been given.
    qmp("{\"execute\":\"qmp_capabilities\"}");
    return true;
}

// Returns one line without its newline. Whatever came after it waits in pending_ for the next
// call, and a line already there is returned even if the pipe has closed since. False means that
// the time is up or the stream has ended.
bool RealDos::read_line(std::string& line, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        if (from_qemu_ < 0) return false;
        double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{from_qemu_, POLLIN, 0};
        // The added millisecond keeps a remainder below 1 ms from becoming a string of polls that
        // do not wait. A timeout or an interrupting signal goes back to the check of the clock.
        if (poll(&p, 1, (int)(left * 1000) + 1) <= 0) continue;
        char buf[65536];
        ssize_t n = ::read(from_qemu_, buf, sizeof buf);
        if (n <= 0) {
            close(from_qemu_);
            from_qemu_ = -1;
            return false;
        }
        pending_.append(buf, (size_t)n);
    }
}

std::string RealDos::qmp(const std::string& json) {
    if (to_qemu_ < 0) return "";
    const std::string msg = json + "\n";
    // Without this, writing to a QEMU that has just ended would kill the test program; now write
    // fails and the caller gets "". The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
    if (::write(to_qemu_, msg.data(), msg.size()) != (ssize_t)msg.size()) return "";
    std::string line;
    // QEMU sends event lines whenever it likes; they carry neither word and are passed over until
    // the reply comes. The ten seconds count anew for each line.
    while (read_line(line, 10))
        if (line.find("\"return\"") != std::string::npos || line.find("\"error\"") != std::string::npos)
            return line;
    return "";
}

// Runs a command of QEMU's human monitor and returns the text it prints. Commands such as sendkey
// print nothing when they work, so key(), change() and eject() take any text as a complaint.
std::string RealDos::hmp(const std::string& command) {
    return json_return_string(
        qmp("{\"execute\":\"human-monitor-command\",\"arguments\":{\"command-line\":" + json_string(command) + "}}"));
}

bool RealDos::running() {
    if (pid_ < 0) return false;
    int st;
    // A child that has ended is reaped here, once. pid_ is cleared with it, because the system may
    // give the number to another process, which stop() must not kill. An end by a signal counts as
    // -1.
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        pid_ = -1;
        if (to_qemu_ >= 0) close(to_qemu_);
        if (from_qemu_ >= 0) close(from_qemu_);
        to_qemu_ = from_qemu_ = -1;
        return false;
    }
    return true;
}

void RealDos::stop() {
    if (pid_ < 0) return;
    // The minus sign addresses the process group, so QEMU goes together with the timeout in front
    // of it. The waitpid after it leaves no zombie.
    kill(-pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = -1;
    if (to_qemu_ >= 0) close(to_qemu_);
    if (from_qemu_ >= 0) close(from_qemu_);
    to_qemu_ = from_qemu_ = -1;
}

double RealDos::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

// Reads the 80 by 25 cells of text memory at B8000h, each a 16-bit word with the character in its
// low byte and the colour in its high byte. After the emulator has ended the result is 25 blank
// rows, so a screen worth keeping must be read before.
Screen RealDos::screen() {
    Screen s;
    s.rows.assign(25, "");
    if (!running()) return s;
    const std::string dump = hmp("xp /2000hx 0xb8000");
    std::vector<unsigned> cells;
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);) {
        size_t colon = l.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream words(l.substr(colon + 1));
        for (std::string w; words >> w;) cells.push_back((unsigned)std::stoul(w, nullptr, 16));
    }
    // A short or missing reply would give a torn screen, so the last full one stands in for it.
    if (cells.size() != 2000) return last_screen_;
    for (int r = 0; r < 25; ++r) {
        std::string row;
        for (int c = 0; c < 80; ++c) {
            unsigned char ch = cells[r * 80 + c] & 0xFF;
            row += ch >= 0x20 && ch < 0x7F ? (char)ch : ch == 0 ? ' ' : '?';
        }
        // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, which leaves an
        // empty string.
        s.rows[r] = row.substr(0, row.find_last_not_of(' ') + 1);
    }
    // Only a changed screen is recorded. A row enters seen_ the first time it is read; as the
    // screen is polled, text that came and went between two reads is not in there.
    if (s != last_screen_) {
        last_screen_ = s;
        if (transcript_) {
            std::fprintf(transcript_, "--- %.2f s\n%s", seconds(), s.text().c_str());
            std::fflush(transcript_);
        }
        for (auto& r : s.rows)
            if (!trim(r).empty() && seen_set_.insert(r).second) seen_.push_back(r);
    }
    return s;
}

// Needs the whole row, leading blanks included; seen_text() is the one for a part of a row.
bool RealDos::seen_line(const std::string& row) const { return seen_set_.count(row) > 0; }

bool RealDos::seen_text(const std::string& part) const {
    for (auto& r : seen_)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// hold_ms is how long the key stays down; 0 leaves that to QEMU's default.
void RealDos::key(const std::string& qcode, int hold_ms) {
    const std::string r = hmp("sendkey " + qcode + (hold_ms ? " " + std::to_string(hold_ms) : ""));
    if (!r.empty()) ADD_FAILURE() << "sendkey " << qcode << ": " << r;
}

// Presses a key and watches for the screen to change. If it stays the same for patience seconds
// and no key lies in the BIOS buffer, the key is pressed again, up to five times. A wait during
// which the buffer still holds a key starts the clock anew and is not counted.
void RealDos::answer(const std::string& qcode, double patience) {
    const Screen asked = screen();
    key(qcode);
    auto since = std::chrono::steady_clock::now();
    for (int again = 0; running() && again < 5;) {
        pause(0.05);
        if (screen() != asked) return;
        if (std::chrono::steady_clock::now() - since < std::chrono::duration<double>(patience)) continue;
        since = std::chrono::steady_clock::now();
        if (key_waiting()) continue;  // DOS is slow to read it, not deaf
        ++again;
        if (transcript_) std::fprintf(transcript_, "=== %.2f s no answer seen: %s again\n", seconds(), qcode.c_str());
        key(qcode);
    }
}

// The BIOS data area's keyboard buffer head and tail, at 0040:001Ah.
bool RealDos::key_waiting() {
    std::istringstream in(hmp("xp /2hx 0x41a"));
    std::string addr, head, tail;
    in >> addr >> head >> tail;
    // Equal pointers mean an empty buffer. A reply that could not be read counts as no key
    // waiting.
    return head.rfind("0x", 0) == 0 && tail.rfind("0x", 0) == 0 && head != tail;
}

// Each real-mode interrupt vector takes four bytes from address 0, offset first and then segment:
// INT 21h is at 33 * 4 = 132. The segment ends up in the high 16 bits, and 0 stands for a failed
// read.
uint32_t RealDos::vector(int n) {
    std::istringstream in(hmp("xp /2hx " + std::to_string(n * 4)));
    std::string addr, off, seg;
    in >> addr >> off >> seg;
    if (seg.rfind("0x", 0) != 0 || off.rfind("0x", 0) != 0) return 0;
    return (uint32_t)std::stoul(seg, nullptr, 16) << 16 | (uint32_t)std::stoul(off, nullptr, 16);
}

void RealDos::change(char drive, const path& image) {
    // a disk already in its drive stays there
    if (in_drive_[drive - 'A'] == image) return;
    in_drive_[drive - 'A'] = image;
    const std::string r = hmp("change floppy" + std::to_string(drive - 'A') + " " + image.string() + " raw");
    if (!r.empty()) ADD_FAILURE() << "change " << drive << ": to " << image << ": " << r;
}

std::map<std::string, RealDos::Moved> RealDos::moved() {
    // [{"device": "virtio0", "parent": {"stats": {...}}, "stats": {...
    // "wr_bytes": n, ... "rd_bytes": n ...}}, ...]: one entry a drive, in
    // the order QEMU made them; the drive's counts are its last ones (its
    // file's, under "parent", stay 0). QEMU's floppy controller counts
    // nothing.
    std::map<std::string, Moved> out;
    const std::string reply = qmp("{\"execute\":\"query-blockstats\"}");
    static const std::regex kDevice("\"device\": *\"([a-z]*)([^\"]*)\""), kRead("\"rd_bytes\": *([0-9]+)"),
        kWritten("\"wr_bytes\": *([0-9]+)");
    std::vector<std::pair<size_t, std::string>> starts;
    int disks = 0;
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), kDevice); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1];
        std::string drive;
        // The first virtio drive is C: and the next D:, the order in which boot() passes them to
        // QEMU.
        if (kind == "virtio") drive = disks++ ? "D" : "C";
        // Other devices are entered too, without a letter: their position marks where the entry
        // before them ends, and the loop below skips them.
        starts.push_back({(size_t)it->position(), drive});
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        if (starts[i].second.empty()) continue;
        const size_t end = i + 1 < starts.size() ? starts[i + 1].first : reply.size();
        const std::string entry = reply.substr(starts[i].first, end - starts[i].first);
        auto last = [&entry](const std::regex& re) {
            long long v = -1;
            for (auto it = std::sregex_iterator(entry.begin(), entry.end(), re); it != std::sregex_iterator(); ++it)
                v = std::stoll((*it)[1]);
            return v;
        };
        const long long r = last(kRead), w = last(kWritten);
        // -1 means the count was not found; such a drive is left out of the map rather than
        // reported with a false number.
        if (r >= 0 && w >= 0) out[starts[i].second] = {r, w};
    }
    return out;
}

void RealDos::eject(char drive) {
    // Forgetting the image lets a later change() put the same disk back in; otherwise it would
    // take it as still in the drive.
    in_drive_[drive - 'A'].clear();
    const std::string r = hmp("eject -f floppy" + std::to_string(drive - 'A'));
    if (!r.empty()) ADD_FAILURE() << "eject " << drive << ": " << r;
}

void RealDos::pause(double secs) { std::this_thread::sleep_for(std::chrono::duration<double>(secs)); }

// Polls the screen every 50 ms and calls the handler once for each new question, until the
// emulator ends. The result is its exit status, or -1 when the time ran out. The handler does the
// answering; a question it leaves alone keeps the run standing until the limit.
int RealDos::run(const std::function<void(const Event&)>& on, double secs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(secs);
    Screen answered;
    std::string last_prompt;
    // Indexed by the event's kind. kind_name() knows nine of them, so a tenth needs a larger array
    // here.
    int counts[9] = {};
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) {
            // Read before stop(), since afterwards screen() would show blank rows.
            Screen s = screen();
            ADD_FAILURE() << "timed out after " << secs << " s; the screen:\n" << s.text();
            stop();
            return -1;
        }
        Screen s = screen();
        Event e;
        // A screen that has been answered is passed over until something on it changes, so one
        // question does not get two answers while DOS is still reading the key.
        if (s != answered && event_on(s, e)) {
            answered = s;
            // the same prompt displayed again in part after a ^C is no new one
            if (e.kind == Event::DiskPrompt) {
                // Everything down to the prompt is compared, not just the label, so the same disk
                // asked for again further down the screen is still a new event.
                const std::string asked = prompt_rows(s);
                if (asked == last_prompt) continue;
                last_prompt = asked;
            }
            e.nth = ++counts[e.kind];
            events_.push_back(std::string(kind_name(e.kind)) + (e.label.empty() ? "" : " " + e.label));
            if (transcript_) std::fprintf(transcript_, "=== %.2f s event %s\n", seconds(), events_.back().c_str());
            on(e);
            continue;
        }
        pause(0.05);
    }
    return status_;
}

namespace {
// Without an offset the image is taken as a bare floppy; otherwise the partition is addressed as
// in c_image_arg().
std::string image_arg(const fs::path& image, long offset) {
    return sq(image) + (offset ? "@@" + std::to_string(offset) : "");
}
}  // namespace

std::string volume_label(const fs::path& image, long offset) {
    const std::string arg = image_arg(image, offset);
    const std::string out = capture("mlabel -s -i " + arg + " ::");
    const std::string is = "Volume label is ";
    // mlabel words its answer differently for a disk without a label, so the phrase is not found
    // and the result is "".
    size_t at = out.find(is);
    return at == std::string::npos ? "" : trim(out.substr(at + is.size()));
}

void volume_name(const fs::path& image, const std::string& label) {
    if (!run_ok("mlabel -i " + sq(image) + " ::" + label)) ADD_FAILURE() << "mlabel " << image;
    // The listing is looked at first because mmd on a directory that already exists would be
    // reported as a failure here.
    if (!files_in(image).count("3D/") && !run_ok("mmd -i " + sq(image) + " ::3D")) ADD_FAILURE() << "mmd " << image;
}

std::set<std::string> files_in(const fs::path& image, long offset) {
    const std::string arg = image_arg(image, offset);
    std::set<std::string> names;
    // -/ goes into subdirectories and -b prints bare full names, directories with a slash at the
    // end. ::/3D/C3.VKT is kept as 3D/C3.VKT, and the directory itself as 3D/.
    for (auto& l : lines(capture("mdir -/ -b -i " + arg + " ::"))) {
        std::string n = l.rfind("::/", 0) == 0 ? l.substr(3) : l;
        if (!n.empty()) names.insert(n);
    }
    return names;
}

std::string file_of(const fs::path& image, const std::string& name, long offset) {
    const std::string arg = image_arg(image, offset);
    // The dash sends the file to standard output, and no text conversion is asked for, so the
    // length of the result is the length of the file on the disk.
    return capture("mcopy -n -i " + arg + " " + sq(mtools_path(name)) + " -");
}
