/*
 * Turns one test's setup into a dosbox.conf and an [autoexec] script, runs DOSBox under
 * timeout(1), and reads back what the DOS side left on disk. Host access to DOS files goes through
 * host_path(), which splits the DOS path and resolves it against the folder recorded for its
 * drive. Mounts, commands and options are only collected in members; run() writes them out and
 * starts the process, so they must be set before it. Errors become non-fatal test failures, after
 * which the calls still return a value or do nothing.
 */
#include "dosbox.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// DOSBox 0.74 aborts with "Autoexec.bat file overflow" at about 4064 bytes
// (LF-terminated lines); keep a margin.
constexpr size_t kAutoexecLimit = 4000;

// The cast to unsigned char matters: toupper() is undefined for negative values, which bytes above
// 127 would be where char is signed.
std::string upper(std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

bool iequal(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

struct DosPath {
    char drive = 'C';
    std::vector<std::string> parts;
};

// "a:\SUB\X.TXT" gives drive A and the parts SUB and X.TXT. Empty parts are dropped, so leading,
// doubled and trailing separators make no difference, and "A:X.TXT" means the same as "A:\X.TXT".
DosPath parse(const std::string& dos_path) {
    DosPath p;
    std::string rest = dos_path;
    if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
        p.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        rest = rest.substr(2);
    }
    std::string part;
    // The extra separator ends the last part, so the loop needs no flush after it.
    for (char ch : rest + "\\") {
        if (ch == '\\' || ch == '/') {
            if (!part.empty()) p.parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    return p;
}

// The entry of `folder` matching `name` ignoring case, else the upper-case
// name DOS itself would create.
fs::path child(const fs::path& folder, const std::string& name) {
    // With the error code, a folder that does not exist gives an empty iteration instead of an
    // exception, so paths whose parents are still to be created resolve too.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (iequal(e.path().filename().string(), name)) return e.path();
    return folder / upper(name);
}

std::string quote(const fs::path& p) { return "\"" + p.string() + "\""; }

std::string tail(const fs::path& file, size_t max_lines) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto all = lines(ss.str());
    std::string out;
    // With 40 lines and a limit of 15 this starts at index 25. The size test keeps the unsigned
    // subtraction from wrapping when the file is shorter than the limit.
    for (size_t i = all.size() > max_lines ? all.size() - max_lines : 0; i < all.size(); ++i)
        out += all[i] + "\n";
    return out;
}

}  // namespace

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, so scenarios made there share the one folder
    // "unnamed".
    if (!info) return "unnamed";
    std::string n = std::string(info->test_suite_name()) + "." + info->name();
    // A slash would split the scenario folder into nested ones: "Commands/Demo.Runs/Plain" becomes
    // "Commands_Demo.Runs_Plain".
    for (char& ch : n)
        if (ch == '/') ch = '_';
    return n;
}

Dosbox::Dosbox() : Dosbox(current_test_name()) {}

fs::path scenario_root() {
    const char* root = std::getenv("DOSBOX_SCENARIO_ROOT");
    return root && *root ? fs::path(root) : fs::path(DOSBOX_DEFAULT_ROOT);
}

Dosbox::Dosbox(const std::string& name) {
    dir_ = scenario_root() / name;
    // Whatever an earlier run left under this name is deleted here, so two live objects must not
    // share a name. Creating c/ next also creates its parent, where run() puts the configuration
    // and the log.
    fs::remove_all(dir_);
    fs::create_directories(c());
    folders_['C'] = c();
    conf_ = {
        {"sdl", {{"output", "surface"}}},
        {"dosbox", {{"captures", (dir_ / "capture").string()}}},
        {"cpu", {{"core", "auto"}, {"cycles", "max"}}},
        {"mixer", {{"nosound", "true"}}},
        {"midi", {{"mpu401", "none"}, {"mididevice", "none"}}},
        {"speaker", {{"pcspeaker", "false"}, {"disney", "false"}}},
        {"sblaster", {{"sbtype", "none"}}},
        {"gus", {{"gus", "false"}}},
        {"joystick", {{"joysticktype", "none"}}},
        {"dos", {{"xms", "true"}, {"ems", "true"}, {"umb", "true"}, {"keyboardlayout", "none"}}},
    };
}

void Dosbox::option(const std::string& section, const std::string& key, const std::string& value) {
    // Changing a known section in place keeps it to one block in dosbox.conf; a new name is
    // appended as a section of its own.
    for (auto& [name, values] : conf_)
        if (name == section) {
            values[key] = value;
            return;
        }
    conf_.push_back({section, {{key, value}}});
}

fs::path Dosbox::drive_folder(char drive) const {
    auto it = folders_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(drive))));
    // An empty path means "no host folder". Drives mounted by imgmount() give it as well, since
    // only folder mounts are recorded in folders_.
    return it == folders_.end() ? fs::path() : it->second;
}

fs::path Dosbox::host_path(const std::string& dos_path) const {
    DosPath p = parse(dos_path);
    fs::path at = drive_folder(p.drive);
    if (at.empty()) {
        ADD_FAILURE() << "drive " << p.drive << ": is not a mounted folder (" << dos_path << ")";
        return {};
    }
    // Each part is looked up in the folder found so far. With an existing "Sub", the path
    // "SUB\new\x.txt" gives Sub/NEW/X.TXT: existing names keep their case, missing ones become
    // upper case.
    for (const auto& part : p.parts) at = child(at, part);
    return at;
}

void Dosbox::put(const path& host_file, const std::string& dos_path) {
    if (!fs::is_regular_file(host_file)) {
        ADD_FAILURE() << "host file to put is missing: " << host_file;
        return;
    }
    fs::path to = host_path(dos_path);
    if (to.empty()) return;
    fs::create_directories(to.parent_path());
    fs::copy_file(host_file, to, fs::copy_options::overwrite_existing);
}

void Dosbox::write(const std::string& dos_path, const std::string& bytes) {
    fs::path to = host_path(dos_path);
    if (to.empty()) return;
    fs::create_directories(to.parent_path());
    std::ofstream(to, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Dosbox::read(const std::string& dos_path) const {
    fs::path from = host_path(dos_path);
    // A missing file and an empty one both read as ""; exists() tells them apart.
    if (from.empty() || !fs::is_regular_file(from)) return {};
    std::ifstream in(from, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Dosbox::exists(const std::string& dos_path) const {
    fs::path p = host_path(dos_path);
    return !p.empty() && fs::exists(p);
}

void Dosbox::make_dir(const std::string& dos_dir) {
    fs::path p = host_path(dos_dir);
    if (!p.empty()) fs::create_directories(p);
}

fs::path Dosbox::mount_folder(char drive, const std::string& name, bool floppy) {
    fs::path folder = dir_ / name;
    fs::create_directories(folder);
    char d = static_cast<char>(std::toupper(static_cast<unsigned char>(drive)));
    // The same upper-case letter goes into the map and the mount line, so host_path() and DOSBox
    // agree on which folder the drive is.
    folders_[d] = folder;
    mounts_.push_back(std::string("mount ") + d + " " + quote(folder) + (floppy ? " -t floppy" : ""));
    return folder;
}

void Dosbox::imgmount(char drive, const path& image, const std::string& type) {
    std::string line = std::string("imgmount ") + drive + " " + quote(fs::absolute(image)) + " -t " + type;
    if (type == "hdd") line += " -fs fat";
    mounts_.push_back(line);
}

// The path is copied as it stands at this call. run() takes its "mount c" line from the same map,
// so both processes work on one folder.
void Dosbox::share_c(const Dosbox& other) { folders_['C'] = other.drive_folder('C'); }

void Dosbox::cmd(const std::string& line) { lines_.push_back(line); }

void Dosbox::env(const std::string& name, const std::string& value) {
    lines_.push_back("set " + name + "=" + value);
}

// `if errorlevel N` is "return code >= N" with N parsed into a byte (so 260
// means 4), and %ERRORLEVEL% does not exist. Digits are therefore found one
// at a time by thresholds built from the digits already known; thresholds
// that would pass 255 are guarded. Only `set`/`if` run in between, and they
// leave the return code alone. The file is written unconditionally, because
// a redirection on an `if` line creates the file even when the test fails.
std::vector<std::string> Dosbox::errorlevel_script(const std::string& dos_file) {
    // For code 237, _H ends as 2, the thresholds 210 to 230 leave _T at 3, and 231 to 237 leave _U
    // at 7. For 7, _H and _T stay empty and the last loop tests plain 1 to 9. _T starts at 0 from
    // 100 up, so that 105 is tested as 105 and not as 15.
    std::vector<std::string> s = {
        "set _H=",
        "set _T=",
        "if errorlevel 100 set _H=1",
        "if errorlevel 200 set _H=2",
        "if errorlevel 100 set _T=0",
    };
    // Thresholds rise, so the last one that holds sets the digit. From 6 on, a hundreds digit of 2
    // would give 260 and more, hence the guard.
    for (int t = 1; t <= 9; ++t)
        s.push_back(std::string(t >= 6 ? "if not errorlevel 200 " : "") + "if errorlevel %_H%" +
                    std::to_string(t) + "0 set _T=" + std::to_string(t));
    s.push_back("set _U=0");
    for (int u = 1; u <= 9; ++u)
        s.push_back(std::string(u >= 6 ? "if not errorlevel 250 " : "") + "if errorlevel %_H%%_T%" +
                    std::to_string(u) + " set _U=" + std::to_string(u));
    s.push_back("echo RC=%_H%%_T%%_U%>" + dos_file);
    // Clearing the helper variables keeps them out of the environment of the commands that follow.
    s.push_back("set _H=");
    s.push_back("set _T=");
    s.push_back("set _U=");
    return s;
}

void Dosbox::errorlevel_to(const std::string& dos_file) {
    for (auto& l : errorlevel_script(dos_file)) lines_.push_back(l);
}

int Dosbox::rc(const std::string& dos_file) const {
    int result = -1;
    for (const auto& l : lines(read(dos_file))) {
        // Trailing blanks are cut: in "RC=42  " the last non-blank is at index 4, and 4 - 2 leaves
        // the two characters "42". A bare "RC=" gives length 0.
        const std::string n = l.rfind("RC=", 0) == 0 ? l.substr(3, l.find_last_not_of(' ') - 2) : "";
        // The length and digit tests come before stoi(), so it can neither throw nor overflow.
        // When several lines are valid, the last one wins.
        if (!n.empty() && n.size() <= 3 && n.find_first_not_of("0123456789") == std::string::npos &&
            std::stoi(n) <= 255)
            result = std::stoi(n);
    }
    return result;
}

RunResult Dosbox::run(int timeout_seconds) {
    RunResult result;
    // Order matters: C: and the other drives are mounted before the test's own lines run, which
    // start on C:, and the final "exit" ends DOSBox.
    std::vector<std::string> autoexec = {"mount c " + quote(drive_folder('C'))};
    autoexec.insert(autoexec.end(), mounts_.begin(), mounts_.end());
    autoexec.push_back("c:");
    autoexec.insert(autoexec.end(), lines_.begin(), lines_.end());
    autoexec.push_back("exit");

    size_t size = 0;
    // The extra byte per line is its LF, as written to the file below.
    for (const auto& l : autoexec) size += l.size() + 1;
    if (size > kAutoexecLimit) {
        ADD_FAILURE() << "[autoexec] is " << size << " bytes; DOSBox 0.74 overflows near 4 KB. "
                      << "Move lines into a batch file (write() it, then cmd(\"call X.BAT\")).";
        return result;
    }

    const fs::path conf = dir_ / "dosbox.conf";
    {
        // The enclosing block closes the stream, so the whole file is on disk before DOSBox
        // starts.
        std::ofstream out(conf, std::ios::trunc);
        for (const auto& [section, values] : conf_) {
            out << "[" << section << "]\n";
            for (const auto& [k, v] : values) out << k << "=" << v << "\n";
        }
        out << "[autoexec]\n";
        for (const auto& l : autoexec) out << l << "\n";
    }

    // DOSBox may create ~/.dosbox; a per-scenario HOME keeps parallel runs apart.
    std::vector<std::string> env_strings;
    const bool window = show_window_ && std::getenv("DISPLAY");
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto is = [&](const char* k) { return kv.rfind(std::string(k) + "=", 0) == 0; };
        // Inherited values are dropped before the new ones are added, so that no name appears
        // twice. With a window, the caller's own SDL_VIDEODRIVER is kept.
        if (is("HOME") || is("SDL_AUDIODRIVER") || (!window && is("SDL_VIDEODRIVER"))) continue;
        env_strings.push_back(kv);
    }
    env_strings.push_back("HOME=" + dir_.string());
    env_strings.push_back("SDL_AUDIODRIVER=dummy");
    if (!window) env_strings.push_back("SDL_VIDEODRIVER=dummy");

    // timeout sends TERM at the limit and KILL 3 seconds later if DOSBox is still there.
    std::vector<std::string> args = {"timeout", "-k", "3", std::to_string(timeout_seconds),
                                     "dosbox", "-conf", conf.string(), "-noconsole", "-exit"};
    // These arrays point into the strings of args and env_strings, so neither vector may change
    // until the spawn is done. Both need the closing null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const fs::path log = dir_ / "dosbox.log";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Actions run in the order added: standard output must already be the log when standard error
    // is made a copy of it.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawnp() returns the error number rather than setting errno. Only timeout is started
    // here; if dosbox itself is not found, timeout exits with 127, reported further down.
    int err = posix_spawnp(&pid, "timeout", &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (err != 0) {
        ADD_FAILURE() << "cannot start timeout/dosbox: " << std::strerror(err);
        return result;
    }
    int status = 0;
    // A signal can interrupt the wait; retrying keeps the child from being left unreaped and
    // status from being read too early.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // timeout(1): 124 after TERM, 137 when it had to KILL.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.timed_out = code == 124 || code == 137;
    if (result.timed_out) {
        ADD_FAILURE() << "DOSBox timed out after " << timeout_seconds << " s in " << dir_
                      << "\n--- dosbox.log tail ---\n" << tail(log, 15);
    } else {
        // The log is searched whatever the exit code, so a logged error fails the test even when
        // the code is 0.
        std::ifstream in(log);
        std::string l;
        while (std::getline(in, l))
            if (l.find("Exit to error") != std::string::npos)
                ADD_FAILURE() << "DOSBox: " << l << " (" << dir_ << ")";
        if (code != 0) ADD_FAILURE() << "dosbox exited with " << code << "\n" << tail(log, 15);
    }
    return result;
}

fs::path dos_program(const std::string& name) {
    const char* from_env = std::getenv("DOS_PROGRAMS_DIR");
#ifdef DOS_PROGRAMS_DIR
    fs::path dir = from_env && *from_env ? from_env : DOS_PROGRAMS_DIR;
#else
    fs::path dir = from_env ? from_env : "";
#endif
    if (dir.empty()) {
        ADD_FAILURE() << "DOS programs folder unknown: set DOS_PROGRAMS_DIR";
        return name;
    }
    fs::path p = dir / name;
    // The path is returned even when the file is missing, as the failure is non-fatal and the test
    // goes on.
    if (!fs::is_regular_file(p)) ADD_FAILURE() << "DOS program not built: " << p;
    return p;
}

// "a\r\n\r\nb\n" gives "a", "" and "b": blank lines inside the text are kept, and the loop ends
// once start reaches the size.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        // One CR at most is removed. The end > start test keeps an empty line from looking at the
        // character before it, which at the start of the text would be out of range.
        size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        out.push_back(text.substr(start, cut - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes keep the index in 0 to 15: 0x9F picks digits 9 and 15, "9F".
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (auto& l : lines(text))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}
