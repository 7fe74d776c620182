// One fault at a time in every DOS call the launcher makes during a run.
// A clean run with the test helper logging shows which calls the launcher
// makes between the host's INT 16h call and its return; then each of them
// is failed in its own scenario (the helper's FAIL, and for writes also a
// SHORTWRITE of half the bytes). Every point must end one of two ways: the
// host comes back and finds itself intact (testbed/host/README.md), or the
// fatal message ends the launcher and the host is never resumed. A host
// resumed with anything changed, a hang, or a prompt more than the keys
// given is a defect.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dosbox.h"
#include "screen_texts.h"
#include "shared.h"

namespace {

struct ModeCase {
    const char* name;
    Mode mode;
    const char* paras;  // HardDisk and TwoDrive: three pieces, the last one 48 KB
    int prompts;        // ENTERs a clean run takes
};
const ModeCase kModes[] = {
    {"HardDisk", Mode::HardDisk, "1C00", 0},
    {"TwoDrive", Mode::TwoDrive, "1C00", 1},
    // 4 KB past the first disk's ten pieces: a second file of one piece
    {"SingleDrive", Mode::SingleDrive, "5100", 5},
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// The disks stay as they are: in the floppy modes every file a prompt asks
// for is already in A:, so an extra prompt after a fault takes just one
// more ENTER (keys: the helper's KEYS) and no disk change can come at the
// wrong key.
void set_up(Dosbox& s, const ModeCase& m, const std::string& faults, const std::string& keys) {
    s.put(dos_program("LAUNCH.EXE"), "LAUNCH.EXE");
    s.put(dos_program("QRLUTL.EXE"), "QRLUTL.EXE");
    s.put(dos_program("HOST.EXE"), "HOST.EXE");
    s.put(dos_program("TBHELP.EXE"), "TBHELP.EXE");
    mode_disks(s, m.mode);
    s.env("HOST_FLAGS", mode_flags(m.mode));
    s.env("HOST_PARAS", m.paras);
    // Each ENTER two seconds after its prompt by the BIOS clock: the
    // launcher's wait for a changed disk is then over at once.
    s.write("CFG.TXT", "LOGSIZE 40\r\nKEYTICKS 37\r\nKEYS" + keys + "\r\n" + faults + "DUMPTO C:\\EXHAUST.LOG\r\n");
    s.cmd("TBHELP CFG.TXT > NUL");
    s.cmd("LAUNCH.EXE /RUN HOST.EXE > OUT.TXT");
    // a run leaves C:'s current directory at \3D
    s.errorlevel_to("C:\\RC.TXT");
    s.cmd("C:\\TBHELP.EXE /DUMP C:\\HELPER.LOG > NUL");
}

// One INT 21h call in the helper's log, numbered as the helper counts:
// the nth call of its function since the helper was loaded.
struct Call {
    std::string fn;
    int nth;
    std::string request;  // the line up to its result
    std::string line;     // with it
    int keys = 0;         // scripted keys read before it
};

std::string request_of(const std::string& line) {
    size_t cut = std::min({line.find(" ->"), line.find(" FAIL"), line.find(" SHORT=")});
    return line.substr(0, cut);
}

// The launcher's calls in the host's first run request. A child's calls
// sit between its EXEC line and the EXEC's result line, so the host's own
// calls are those one level inside its EXEC; the launcher's calls during
// the INT 16h call are on that level too (the guest's are one deeper).
// The host closes its log just before the call and, once back, asks for
// its DTA and its PSP and opens the log again; the calls in between are
// the run.
std::vector<Call> run_calls(const std::string& log, std::string* trouble) {
    std::vector<Call> run;
    std::map<std::string, int> count;
    int depth = 0, host = -1;
    std::string host_handle;
    bool in_run = false, done = false;
    int keys = 0;
    for (auto& l : lines(log)) {
        if (l.rfind("16 ", 0) == 0) ++keys;
        if (l.rfind("   -> ", 0) == 0) {
            if (l.find("(21 4B)") != std::string::npos) --depth;
            continue;
        }
        // An EXEC that a raised critical error failed started nothing.
        bool refused = l.find(" FAIL") != std::string::npos || l.find(" IGNORE") != std::string::npos;
        if (l.rfind("CRIT 4B AL=", 0) == 0 && refused) {
            --depth;
            continue;
        }
        if (l.size() <= 5 || l.rfind("21 ", 0) != 0 || l == "21 LOST") continue;
        std::string fn = l.substr(3, 2);
        Call c{fn, ++count[fn], request_of(l), l, keys};
        bool exec_pending = fn == "4B" && l.find(" -> ") == std::string::npos;
        if (host < 0 && exec_pending && l.find("NAME=HOST.EXE") != std::string::npos) {
            host = depth + 1;
        } else if (depth == host && !done) {
            bool log_open = (fn == "3D" || fn == "3C") && l.find("NAME=C:\\HOST.LOG") != std::string::npos &&
                            l.find("CF=0") != std::string::npos;
            if (log_open && in_run && !run.empty()) {
                done = true;
            } else if (log_open) {
                in_run = false;
                host_handle = l.substr(l.find("-> AX=") + 6, 4);
            } else if (!in_run && fn == "3E" && !host_handle.empty() && reg(l, "BX") == host_handle) {
                host_handle.clear();
                in_run = true;
            } else if (in_run) {
                run.push_back(c);
            }
        }
        if (exec_pending) ++depth;
    }
    if (!done) *trouble = "no run request between the host's log writes";
    else if (run.empty() || run.back().fn != "51") *trouble = "the host's Get PSP does not follow the run";
    else run.pop_back();
    // Before its PSP the host reads back its DTA.
    if (!run.empty() && run.back().fn == "2F") run.pop_back();
    return run;
}

struct Point {
    Call call;
    std::string config;  // the helper's FAIL or SHORTWRITE line
    std::string what;    // for the table
    std::string err;     // the AX a FAIL gives; empty for a short write
    int short_bytes = 0;
    // a raised break or critical error: what the helper logs of it, each
    // one somewhere in the log
    std::vector<std::string> marks = {};
    std::string keys = "";  // the KEYS line's keys, when not ENTERs only
};

// Error codes DOS itself gives for each kind of failure. Display, Disk
// Reset, Select Disk and Current Disk have none: for them the fault is a
// call that does not happen (AL = 01h for Current Disk).
std::string error_for(const std::string& fn) {
    static const std::map<std::string, std::string> kCodes = {
        {"3B", "0003"}, {"3C", "0005"}, {"3D", "0002"}, {"3E", "0006"}, {"3F", "0005"},
        {"40", "0005"}, {"41", "0005"}, {"48", "0008"}, {"49", "0009"}, {"4B", "0008"}};
    auto it = kCodes.find(fn);
    return it == kCodes.end() ? "0001" : it->second;
}

std::string describe(const Call& c) {
    std::string r = c.fn + "#" + std::to_string(c.nth);
    size_t name = c.request.find("NAME=");
    if (name != std::string::npos) r += " " + c.request.substr(name + 5);
    else if (c.fn == "40" || c.fn == "3F") r += " CX=" + reg(c.request, "CX");
    return r;
}

// Get PSP and Set PSP are left out. Like Display or Select Disk they have
// no error return, but where a display that does not happen costs a line
// and a drive that is not selected shows in Current Disk, a PSP call that
// does not happen cannot be noticed and leaves the wrong process current
// (measured: the guest then runs as the child of the freed host block and
// crashes, or the host resumes with the launcher's PSP). Every other call
// of the run is a point.
// Get DTA and Set DTA have no error return either, and one that does not
// happen leaves the host a DTA it did not set, which nothing could notice.
bool can_fail(const std::string& fn) { return fn != "50" && fn != "51" && fn != "1A" && fn != "2F"; }

std::vector<Point> points_of(const std::vector<Call>& run) {
    std::vector<Point> points;
    for (auto& c : run) {
        if (!can_fail(c.fn)) continue;
        std::string err = error_for(c.fn);
        points.push_back({c, "FAIL " + c.fn + " " + std::to_string(c.nth) + " " + err + "\r\n",
                          describe(c) + " FAIL " + err, err});
        if (c.fn == "40") {
            int half = std::stoi(reg(c.request, "CX"), nullptr, 16) / 2;
            points.push_back({c, "SHORTWRITE " + std::to_string(c.nth) + " " + std::to_string(half) + "\r\n",
                              describe(c) + " SHORT " + std::to_string(half), "", half});
        }
    }
    return points;
}

enum class Outcome { Intact, Fatal, Defect };

struct Result {
    Outcome outcome = Outcome::Defect;
    std::string note;  // what the user saw, or what went wrong
};

// What a call asks of DOS, as far as the log shows it: AL, a name, and the
// count of a read or write. The other registers may hold leftovers that
// differ from run to run (the swap's checksum, for one).
std::string inputs(const std::string& request) {
    std::string fn = request.substr(3, 2);
    size_t name = request.find(" NAME=");
    return request.substr(0, 11) + (name == std::string::npos ? "" : request.substr(name)) +
           (fn == "3F" || fn == "40" ? " CX=" + reg(request, "CX") : "");
}

// The nth call of the function, in the faulted run's log, is the one of the
// clean run, and the helper did fail (or shorten) it.
std::string check_injection(const std::string& log, const Point& p) {
    for (auto& mark : p.marks)
        if (log.find(mark) == std::string::npos) return "not raised as expected: " + mark;
    if (!p.marks.empty()) return "";
    int n = 0;
    for (auto& l : lines(log)) {
        if (l.rfind("21 " + p.call.fn, 0) != 0 || ++n != p.call.nth) continue;
        if (inputs(request_of(l)) != inputs(p.call.request)) return "the call differs from the clean run's: " + l;
        char bytes[8];
        std::snprintf(bytes, sizeof bytes, "%04X", p.short_bytes);
        std::string mark = p.err.empty() ? std::string(" SHORT=") + bytes : " FAIL -> AX=" + p.err + " CF=1";
        return l.find(mark) == std::string::npos ? "not injected: " + l : "";
    }
    return "call not reached";
}

// Which of the launcher's reports were shown.
std::string shown(const std::string& out) {
    std::string r;
    for (auto [text, tag] : {std::pair{kErrorWriting, "write-error"}, {kErrorRunning, "start-error"},
                             {kFatal, "fatal"}})
        if (out.find(text) != std::string::npos) r += std::string(r.empty() ? "" : ",") + tag;
    return r;
}

Result try_point(const ModeCase& m, const Point& p, const std::string& name, int keys) {
    Dosbox s(name);
    set_up(s, m, p.config, p.keys.empty() ? enters(keys) : p.keys);
    RunResult run = s.run(60);
    Result r;
    if (run.timed_out) {
        r.note = "hang";
        return r;
    }
    std::string out = s.read("OUT.TXT"), host = s.read("HOST.LOG"), dos = s.read("HELPER.LOG");
    int rc = s.rc("C:\\RC.TXT");
    bool resumed = host.find("\r\nCALLS=") != std::string::npos;
    if (std::string bad = check_injection(dos, p); !bad.empty()) {
        r.note = bad;
    } else if (dos.find("KEYS EXHAUSTED") != std::string::npos || s.exists("EXHAUST.LOG")) {
        r.note = "keys used up: " + shown(out);
    } else if (dos.find("DROPPED") != std::string::npos) {
        r.note = "helper log overflowed";
    } else if (out.size() >= kFatal.size() && out.compare(out.size() - kFatal.size(), kFatal.size(), kFatal) == 0 &&
               !resumed && rc == 0) {
        r.outcome = Outcome::Fatal;
    } else if (has_line(host, "HOST INTACT") && out.find(kFatal) == std::string::npos && rc == 0) {
        r.outcome = Outcome::Intact;
    } else {
        std::string verdict;
        for (auto& l : lines(host)) {
            if (l.rfind("HOST ", 0) == 0 && l.rfind("HOST S=", 0) != 0) verdict = l;
        }
        // LOST: the utility's end came back on a frame that is not its EXEC's
        r.note = (verdict.empty() ? "no verdict" : verdict) + ", launcher RC " + std::to_string(rc) +
                 (resumed ? "" : ", host not resumed") + (shown(out).empty() ? "" : ", shown " + shown(out)) +
                 (dos.find("\r\n21 LOST") == std::string::npos ? "" : ", helper: 21 LOST");
        return r;
    }
    if (r.outcome == Outcome::Defect) return r;
    // A run that comes back leaves no file of the launcher's open.
    if (r.outcome == Outcome::Intact) {
        std::string trouble;
        std::set<std::string> open;
        for (auto& c : run_calls(dos, &trouble)) {
            bool made = (c.fn == "3C" || c.fn == "3D") && c.line.find(" CF=0") != std::string::npos;
            if (made) open.insert(c.line.substr(c.line.find("-> AX=") + 6, 4));
            if (c.fn == "3E") open.erase(reg(c.line, "BX"));
        }
        if (!trouble.empty() || !open.empty()) {
            r.outcome = Outcome::Defect;
            r.note = trouble.empty() ? "handle " + *open.begin() + " left open" : trouble;
            return r;
        }
    }
    r.note = shown(out);
    return r;
}

unsigned parallel_runs() {
    unsigned n = std::thread::hardware_concurrency();
    return std::clamp(n, 2u, 8u);
}

class FaultMatrix : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FaultMatrix, EveryCallOfARunFailedInTurn) {
    const ModeCase& m = GetParam();
    const std::string base = std::string("FaultMatrix.") + m.name;

    // The clean run: exactly the mode's prompts, and the host intact.
    Dosbox clean(base + ".clean");
    set_up(clean, m, "", enters(m.prompts));
    clean.run(60);
    std::string log = clean.read("HELPER.LOG");
    ASSERT_TRUE(has_line(clean.read("HOST.LOG"), "HOST INTACT")) << clean.read("HOST.LOG");
    ASSERT_EQ(log.find("KEYS EXHAUSTED"), std::string::npos) << log;
    ASSERT_EQ(log.find("DROPPED"), std::string::npos) << "LOGSIZE too small";
    EXPECT_EQ(clean.rc("C:\\RC.TXT"), 0) << log;
    std::string trouble;
    std::vector<Call> run = run_calls(log, &trouble);
    ASSERT_EQ(trouble, "") << log;
    // A run that creates, writes, frees, starts the guest, allocates, reads
    // back and gives the host its PSP back; otherwise the span is wrong.
    std::set<std::string> fns;
    for (auto& c : run) fns.insert(c.fn);
    for (const char* fn : {"2F", "50", "3C", "40", "3E", "3B", "49", "4B", "48", "3D", "3F"})
        EXPECT_TRUE(fns.count(fn)) << "no " << fn << "h in the run";
    // The switch to the launcher's PSP is made where DOS keeps it, with no
    // call before it in which DOS could take a break as the host's.
    EXPECT_EQ(run.front().fn, "2F") << "Get DTA comes first";
    EXPECT_FALSE(fns.count("51")) << "the host's PSP is read without a call";
    EXPECT_EQ(fns.count("50"), 1u);

    std::vector<Point> points = points_of(run);
    std::vector<Result> results(points.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < std::min<size_t>(parallel_runs(), points.size()); ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < points.size();) {
                // keys enough for any report and the fatal message
                std::string name = base + "." + std::to_string(i);
                results[i] = try_point(m, points[i], name, m.prompts + 3);
            }
        });
    for (auto& t : pool) t.join();

    int intact = 0, fatal = 0;
    bool freed = false, allocated = false, written = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const Result& r = results[i];
        const char* label = r.outcome == Outcome::Intact ? "intact" : r.outcome == Outcome::Fatal ? "fatal" : "DEFECT";
        std::printf("  %-3zu %-44s %-7s %s\n", i, p.what.c_str(), label, r.note.c_str());
        intact += r.outcome == Outcome::Intact;
        fatal += r.outcome == Outcome::Fatal;
        EXPECT_NE(r.outcome, Outcome::Defect) << p.what << ": " << r.note << " (scenario " << base << "." << i << ")";
        // Before the Free nothing is lost: every fault there comes back.
        // Once the block is allocated again, a read that fails is fatal.
        freed = freed || p.call.fn == "49";
        if (!freed && r.outcome != Outcome::Defect)
            EXPECT_EQ(r.outcome, Outcome::Intact) << p.what << " comes before the block is freed";
        // On a floppy the disk is asked for again and read anew (the disks
        // stay in place here, so that comes back intact).
        if (allocated && p.call.fn == "3F")
            EXPECT_EQ(r.outcome, m.mode == Mode::HardDisk ? Outcome::Fatal : Outcome::Intact) << p.what;
        // A create, write or the Close after them that fails is reported;
        // so is a guest that does not start.
        written = written || p.call.fn == "40";
        bool write_close = p.call.fn == "3E" && written && !freed;
        if (p.call.fn == "3C" || p.call.fn == "40" || write_close) EXPECT_EQ(r.note, "write-error") << p.what;
        if (p.call.fn == "4B") EXPECT_EQ(r.note, "start-error") << p.what;
        allocated = allocated || p.call.fn == "48";
    }
    std::printf("fault matrix %s: %zu points, %d intact, %d fatal\n", m.name, points.size(), intact, fatal);
}
INSTANTIATE_TEST_SUITE_P(Modes, FaultMatrix, ::testing::ValuesIn(kModes), ByName());

// ------------------------------------------- Ctrl-Break and critical errors

// The helper counts a target's calls only: the launcher's before the
// utility starts (its EXEC included), by function, come first.
std::map<std::string, int> launcher_start_calls(const std::string& log) {
    std::map<std::string, int> count;
    bool in = false;
    for (auto& l : lines(log)) {
        if (l.rfind("21 ", 0) != 0 || l.size() <= 5) continue;
        if (l.rfind("21 4B", 0) == 0 && l.find("NAME=LAUNCH.EXE") != std::string::npos) {
            in = true;
            continue;
        }
        if (!in) continue;
        ++count[l.substr(3, 2)];
        if (l.rfind("21 4B", 0) == 0 && l.find("NAME=QRLUTL.EXE") != std::string::npos) break;
    }
    return count;
}

enum class Expect { Clean, AsFailed };

struct RaisedPoint {
    Point point;
    Expect expect;
};

// The calls that touch a disk, where DOS may raise a critical error.
bool disk_call(const std::string& fn) {
    static const std::set<std::string> kDisk = {"0D", "3B", "3C", "3D", "3E", "3F", "40", "41", "4B"};
    return kDisk.count(fn) != 0;
}

bool write_call(const std::string& fn) { return fn == "3C" || fn == "40" || fn == "41"; }

// The INT 23h frames of the DOSes the launcher meets: MS-DOS's, where the
// interrupted call's CS lies right above the handler's frame, and
// FreeDOS's, with the stub it runs the handler from in between. Their INT
// 24h frames are alike, so the critical errors answered without a break
// are tried once, with MS-DOS's.
struct RaisedCase {
    ModeCase mode;
    const char* frame;  // the helper's BREAKFRAME
};
void PrintTo(const RaisedCase& c, std::ostream* os) { *os << c.mode.name << " " << c.frame; }

// The keys of a run whose kth key read (from 1) first gets the Break key:
// the BIOS gives it as 0000h, which the launcher's wait for ENTER passes
// over, and DOS acts on it at the next DOS call.
std::string break_key_at(int k, int keys) {
    return enters(k - 1) + " 0000" + enters(keys - k + 1);
}

// The nth the helper counts for the launcher's next call of fn from
// run[i] on: after its start-up calls and the run's before run[i].
int next_nth(const std::vector<Call>& run, size_t i, std::map<std::string, int> start, const std::string& fn) {
    int n = start[fn];
    for (size_t j = 0; j < i; ++j) n += run[j].fn == fn;
    return n + 1;
}

// A break before every call of the run; at every disk call a critical
// error answered Abort (which the launcher makes Fail), Fail, Retry, and
// Abort where DOS allows no Fail (DOS 3.0: the launcher makes it Retry, so
// the question comes again; the second time the drive is ready), Ignore
// (made Fail, or Retry on DOS 3.0, as Abort is: an ignored write would
// free the host's block over a swap file never written), and Abort in a
// question that meets a ^C first (MS-DOS 4.00's shell: the INT 23h comes
// from inside the INT 24h). Then the Break key at each disk prompt, and at
// the write error report of a swap file that cannot be made, alone and
// with a critical error at the wind-up's Disk Reset whose question meets
// the ^C (the floppy modes' wind-up).
std::vector<RaisedPoint> raised_points(const std::vector<Call>& run, const std::map<std::string, int>& start,
                                       const RaisedCase& rc) {
    std::vector<RaisedPoint> points;
    const ModeCase& m = rc.mode;
    const bool msdos = std::string(rc.frame) == "MSDOS";
    const std::string target = "TARGET LAUNCH.EXE\r\nBREAKFRAME " + std::string(rc.frame) + "\r\n";
    const int keys = m.prompts + 3;
    std::map<std::string, int> nth = start;
    const std::string question_break = "24 BREAK\r\n24 BREAK -> ";
    for (auto& c : run) {
        std::string n = std::to_string(++nth[c.fn]);
        std::string what = describe(c);
        points.push_back({{c, target + "BREAK " + c.fn + " " + n + "\r\n", what + " BREAK", "", 0,
                           {"BREAK " + c.fn + " -> IRET"}},
                          Expect::Clean});
        if (!disk_call(c.fn)) continue;
        std::string crit = "CRITERR " + c.fn + " " + n;
        struct Answer {
            const char* name;
            const char* answer;
            std::string extra;  // the CRITERR's ah, di and times; lines after it
            std::vector<std::string> marks;
            Expect expect;
        };
        std::string dos30 = write_call(c.fn) ? " 31 0002 2" : " 30 0002 2";
        std::string failed = "CRIT " + c.fn + " AL=03 FAIL", retried = "CRIT " + c.fn + " AL=01 RETRY\r\nCRIT " + c.fn;
        std::vector<Answer> answers = {{"ABORT ^C", "2", "\r\nCRITBREAK 1", {question_break, failed}, Expect::AsFailed}};
        if (msdos)
            answers.insert(answers.end(), {Answer{"ABORT", "2", "", {failed}, Expect::AsFailed},
                                           Answer{"FAIL", "3", "", {failed}, Expect::AsFailed},
                                           Answer{"RETRY", "1", "", {"CRIT " + c.fn + " AL=01 RETRY"}, Expect::Clean},
                                           Answer{"ABORT-DOS3.0", "2", dos30, {retried}, Expect::Clean},
                                           Answer{"IGNORE", "0", "", {failed}, Expect::AsFailed},
                                           Answer{"IGNORE-DOS3.0", "0", dos30, {retried}, Expect::Clean}});
        for (const Answer& a : answers)
            points.push_back({{c, target + "CRITANSWER " + a.answer + "\r\n" + crit + a.extra + "\r\n",
                               what + " CRIT " + a.name, "", 0, a.marks},
                              a.expect});
    }
    // Each prompt's ENTER is the key after the Break key; the run's first
    // call after that prompt meets the ^C.
    for (int k = 1; k <= m.prompts; ++k) {
        auto c = std::find_if(run.begin(), run.end(), [&](const Call& x) { return x.keys == k; });
        if (c == run.end()) continue;
        int n = next_nth(run, (size_t)(c - run.begin()), start, c->fn);
        points.push_back({{*c, target + "BREAK " + c->fn + " " + std::to_string(n) + "\r\n",
                           "prompt " + std::to_string(k) + " Break key, " + describe(*c), "", 0,
                           {"16 00 -> 0000", "BREAK " + c->fn + " -> IRET"}, break_key_at(k, keys)},
                          Expect::Clean});
    }
    // The swap file's create fails (Abort made Fail); the report's ENTER
    // comes after the Break key; then the wind-up: Select Disk and Disk
    // Reset on a floppy, Set PSP on the hard disk.
    auto create = std::find_if(run.begin(), run.end(), [](const Call& x) { return x.fn == "3C"; });
    if (create != run.end()) {
        size_t i = (size_t)(create - run.begin());
        bool floppy = m.mode != Mode::HardDisk;
        std::string report = "CRITANSWER 2\r\nCRITERR 3C " + std::to_string(next_nth(run, i, start, "3C")) + "\r\n";
        std::string keys_then = break_key_at(create->keys + 1, keys), after = floppy ? "0E" : "50";
        points.push_back({{*create, target + report + "BREAK " + after + " " +
                                        std::to_string(next_nth(run, i + 1, start, after)) + "\r\n",
                           describe(*create) + " write error report, Break key", "", 0,
                           {"CRIT 3C AL=03 FAIL", "16 00 -> 0000", "BREAK " + after + " -> IRET"}, keys_then},
                          Expect::AsFailed});
        if (floppy)
            points.push_back({{*create, target + report + "CRITERR 0D " +
                                            std::to_string(next_nth(run, i + 1, start, "0D")) + "\r\nCRITBREAK 2\r\n",
                               describe(*create) + " write error report, Break key, wind-up CRIT ^C", "", 0,
                               {"CRIT 3C AL=03 FAIL", "16 00 -> 0000", question_break, "CRIT 0D AL=03 FAIL"},
                               keys_then},
                              Expect::AsFailed});
    }
    return points;
}

class RaisedMatrix : public ::testing::TestWithParam<RaisedCase> {};

// A Ctrl-Break or a critical error at any call of a run never ends the
// launcher's process: a break is ignored, an Abort or Ignore becomes Fail
// (or Retry) and the launcher's own rules for a failed call follow: the
// write error report at the swap-out, the start error report at the
// guest's load, the prompt again at a floppy read-back, the fatal stop at
// a hard-disk one.
TEST_P(RaisedMatrix, BreakAndCriticalErrorAtEveryCallOfARun) {
    const ModeCase& m = GetParam().mode;
    const std::string base = std::string("RaisedMatrix.") + m.name + "." + GetParam().frame;
    Dosbox clean(base + ".clean");
    set_up(clean, m, "", enters(m.prompts));
    clean.run(60);
    std::string log = clean.read("HELPER.LOG");
    ASSERT_TRUE(has_line(clean.read("HOST.LOG"), "HOST INTACT")) << clean.read("HOST.LOG");
    std::string trouble;
    std::vector<Call> run = run_calls(log, &trouble);
    ASSERT_EQ(trouble, "") << log;
    std::map<std::string, int> start = launcher_start_calls(log);
    ASSERT_EQ(start["4B"], 1) << "the utility's EXEC ends the launcher's start-up\n" << log;
    for (int k = 1; k <= m.prompts; ++k)
        ASSERT_TRUE(std::any_of(run.begin(), run.end(), [&](const Call& c) { return c.keys == k; }))
            << "no call after prompt " << k << "\n" << log;
    std::vector<RaisedPoint> points = raised_points(run, start, GetParam());

    std::vector<Result> results(points.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < std::min<size_t>(parallel_runs(), points.size()); ++w)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < points.size();)
                results[i] = try_point(m, points[i].point, base + "." + std::to_string(i), m.prompts + 3);
        });
    for (auto& t : pool) t.join();

    bool freed = false, allocated = false, written = false;
    int clean_points = 0, failed_points = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const RaisedPoint& rp = points[i];
        const std::string& fn = rp.point.call.fn;
        const Result& r = results[i];
        written = written || fn == "40";
        Outcome want = Outcome::Intact;
        std::string note;
        if (rp.expect == Expect::AsFailed) {
            if (fn == "3C" || fn == "40" || (fn == "3E" && written && !freed)) note = "write-error";
            if (fn == "4B") note = "start-error";
            if (allocated && (fn == "3D" || fn == "3F") && m.mode == Mode::HardDisk) want = Outcome::Fatal,
                                                                                      note = "fatal";
        }
        const char* label = r.outcome == Outcome::Intact ? "intact" : r.outcome == Outcome::Fatal ? "fatal" : "DEFECT";
        std::printf("  %-3zu %-44s %-7s %s\n", i, rp.point.what.c_str(), label, r.note.c_str());
        EXPECT_EQ(r.outcome, want) << rp.point.what << ": " << r.note << " (scenario " << base << "." << i << ")";
        if (r.outcome != Outcome::Defect) EXPECT_EQ(r.note, note) << rp.point.what;
        (rp.expect == Expect::Clean ? clean_points : failed_points)++;
        freed = freed || fn == "49";
        allocated = allocated || fn == "48";
    }
    EXPECT_GT(failed_points, 0);
    std::printf("raised matrix %s %s: %zu points, %d that must look like a clean run, %d like a failed call\n",
                m.name, GetParam().frame, points.size(), clean_points, failed_points);
}

std::vector<RaisedCase> raised_cases() {
    std::vector<RaisedCase> cases;
    for (const char* frame : {"MSDOS", "FREEDOS"})
        for (const ModeCase& m : kModes) cases.push_back({m, frame});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Modes, RaisedMatrix, ::testing::ValuesIn(raised_cases()), [](const auto& info) {
    return std::string(info.param.mode.name) + (std::string(info.param.frame) == "MSDOS" ? "" : "FreeDosFrame");
});

}  // namespace
