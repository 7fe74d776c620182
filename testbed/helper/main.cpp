// The transient half of TBHELP: "TBHELP <config>" installs, "/DUMP <path>",
// "/CLEAR" and "/CONFIG <file>" talk to the resident copy through the
// private INT 21h function. While a transient copy talks to the resident
// one, the resident one is muted, so none of this shows in the log.
#include "console/cpu.h"
#include "testbed/helper/helper.h"

namespace {

char args[128];
uint16_t psp_seg;
// Where the log starts in the segment: the config file is read there.
char* log_base;

// Writes through DOS handle 1 and ignores the result, so a failed message never stops the caller.
void say(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    uint16_t ax = 0x4000;
    dos(&ax, 1, n, NEAR(s));
}

// CR counts as a blank so that the end of a CR LF line leaves no stray character on the last word.
// LF is not needed: load_config cuts the lines there.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next word of *p, NUL-terminated in place; "" at the end.
char* word(char** p) {
    char* s = *p;
    while (space(*s)) ++s;
    char* w = s;
    while (*s && !space(*s)) ++s;
    // At the end of the text the pointer stays on the NUL, so each further call returns "" again.
    // The parsers rely on that to notice a missing word.
    if (*s) *s++ = 0;
    *p = s;
    return w;
}

void upcase(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 32);
}

bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool number(const char* s, uint8_t base, uint16_t* out) {
    uint32_t v = 0;
    if (!*s) return false;
    for (; *s; ++s) {
        // Setting bit 5 folds A-F to a-f and leaves the digits as they are, since 30h to 39h
        // already have it.
        char c = (char)(*s | 0x20);
        uint8_t d;
        if (c >= '0' && c <= '9') d = (uint8_t)(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = (uint8_t)(c - 'a' + 10);
        else return false;
        v = v * base + d;
        // Checked after each digit, so v cannot outgrow its 32 bits however long the word is. *out
        // is written only on success.
        if (v > 0xFFFF) return false;
    }
    *out = (uint16_t)v;
    return true;
}

bool path_to(char* dst, uint16_t size, const char* src) {
    uint16_t n = 0;
    while (src[n]) ++n;
    // A missing argument arrives as "" and is refused here. The NUL must fit too: a size of 64
    // takes at most 63 characters.
    if (!n || n >= size) return false;
    for (uint16_t i = 0; i <= n; ++i) dst[i] = src[i];
    return true;
}

bool parse_line(char* s) {
    char* w = word(&s);
    if (!*w || *w == ';') return true;
    upcase(w);
    uint16_t a, b, c;
    Script& sc = script;
    if (same(w, "KEYS")) {
        sc.flags |= FlagKeys;
        for (char* t; *(t = word(&s));) {
            if (!number(t, 16, &a) || sc.key_count == kMaxKeys) return false;
            sc.keys[sc.key_count++] = a;
        }
        return true;
    }
    if (same(w, "KEYDELAY")) {
        if (!number(word(&s), 10, &a)) return false;
        // 18.2 ticks a second, rounded up
        sc.delay_ticks = (uint16_t)(((uint32_t)a * 91 + 4999) / 5000);
    } else if (same(w, "KEYTICKS")) {
        if (!number(word(&s), 10, &a) || a > 255) return false;
        sc.key_ticks = (uint8_t)a;
    } else if (same(w, "ACTION")) {
        if (!number(word(&s), 10, &a) || !a || sc.action_count == kMaxActions) return false;
        Action& act = sc.actions[sc.action_count++];
        act.n = a;
        char* k = word(&s);
        upcase(k);
        if (same(k, "RENAME")) act.kind = ActRename;
        else if (same(k, "DELETE")) act.kind = ActDelete;
        else if (same(k, "MOVE")) act.kind = ActMove;
        else return false;
        if (!path_to(act.from, kActPath, word(&s))) return false;
        if (act.kind != ActDelete && !path_to(act.to, kActPath, word(&s))) return false;
    } else if (same(w, "FAIL") || same(w, "SHORTWRITE")) {
        if (sc.rule_count == kMaxRules) return false;
        Rule& ru = sc.rules[sc.rule_count++];
        if (w[0] == 'F') {
            if (!number(word(&s), 16, &a) || a > 0xFF) return false;
            if (!number(word(&s), 10, &b) || !number(word(&s), 16, &c)) return false;
            ru = Rule{(uint8_t)a, RuleFail, b, c, 0};
        } else {
            if (!number(word(&s), 10, &b) || !number(word(&s), 10, &c)) return false;
            ru = Rule{0x40, RuleShort, b, c, 0};
        }
        if (!ru.nth) return false;
    } else if (same(w, "TICKSET")) {
        if (sc.rule_count == kMaxRules || !number(word(&s), 16, &a) || a > 0xFF || !number(word(&s), 10, &b) || !b)
            return false;
        // hex, as the BIOS keeps it: below 1800B0h, where it wraps to 0
        char* t = word(&s);
        uint16_t n = 0, high = 0;
        while (t[n]) ++n;
        if (n > 4) {
            char low[5];
            for (uint8_t i = 0; i < 5; ++i) low[i] = t[n - 4 + i];
            t[n - 4] = 0;
            if (!number(t, 16, &high) || !number(low, 16, &c)) return false;
        } else if (!number(t, 16, &c)) {
            return false;
        }
        if (((uint32_t)high << 16 | c) >= 0x1800B0) return false;
        sc.rules[sc.rule_count++] = Rule{(uint8_t)a, RuleTicks, b, c, 0, high};
    } else if (same(w, "CRITERR") || same(w, "BREAK") || same(w, "REQUEST")) {
        if (sc.rule_count == kMaxRules || !number(word(&s), 16, &a) || a > 0xFF || !number(word(&s), 10, &b) || !b)
            return false;
        Rule& ru = sc.rules[sc.rule_count++];
        ru = Rule{(uint8_t)a, w[0] == 'R' ? RuleRequest : RuleBreak, b, 0, 0, kAhDefault, 1};
        if (w[0] == 'C') {
            ru.kind = RuleCrit;
            ru.value = 0x02;  // drive not ready
            char* t = word(&s);
            if (*t && (!number(t, 16, &ru.ah) || ru.ah > 0xFF)) return false;
            if (*(t = word(&s)) && !number(t, 16, &ru.value)) return false;
            if (*(t = word(&s)) && (!number(t, 10, &c) || !c || c > 0xFF)) return false;
            if (*t) ru.times = (uint8_t)c;
        }
    } else if (same(w, "CRITANSWER")) {
        for (char* t; *(t = word(&s));) {
            if (!number(t, 16, &a) || a > 0xFF || sc.answer_count == kMaxAnswers) return false;
            sc.answers[sc.answer_count++] = (uint8_t)a;
        }
        return true;
    } else if (same(w, "TARGET")) {
        if (sc.target[0] || !path_to(sc.target, kTargetMax, word(&s))) return false;
        upcase(sc.target);
    } else if (same(w, "BREAKFRAME")) {
        char* f = word(&s);
        upcase(f);
        if (same(f, "FREEDOS")) sc.flags |= FlagFreeDos;
        else if (same(f, "MSDOS")) sc.flags &= (uint8_t)~FlagFreeDos;
        else return false;
    } else if (same(w, "CRITBREAK")) {
        if (!number(word(&s), 10, &a) || !a) return false;
        sc.critbreak = a;
    } else if (same(w, "HOLDBREAK")) {
        sc.msdos |= MsHoldBreak;
    } else if (same(w, "OPENCHECK")) {
        sc.msdos |= MsOpenCheck;
    } else if (same(w, "SDA")) {
        char* f = word(&s);
        upcase(f);
        if (!same(f, "ZERO")) return false;
        sc.msdos |= MsSdaZero;
    } else if (same(w, "TICKS")) {
        sc.flags |= FlagTicks;
    } else if (same(w, "CLOBBER")) {
        sc.flags |= FlagClobber;
    } else if (same(w, "DOS2")) {
        sc.flags |= FlagDos2;
    } else if (same(w, "NOLOG")) {
        sc.flags |= FlagNoLog;
    } else if (same(w, "LOGSIZE")) {
        if (!number(word(&s), 10, &a) || !a || a > kLogMaxKb) return false;
        sc.log_kb = (uint8_t)a;
    } else if (same(w, "DUMPTO")) {
        if (!path_to(sc.dumpto, kPathMax, word(&s))) return false;
    } else {
        return false;
    }
    return !*word(&s);
}

void say_number(uint16_t v) {
    char buf[6];
    uint8_t n = 5;
    buf[5] = 0;
    do buf[--n] = (char)('0' + v % 10);
    while (v /= 10);
    say(buf + n);
}

void bad_line(const char* path, uint16_t line) {
    say("TBHELP: ");
    say(path);
    say(": bad line ");
    say_number(line);
    say("\r\n");
}

// Reads the file into the log's place (still empty) and parses it into
// `script`. The statements that act on the target need a TARGET line.
bool load_config(const char* path) {
    // parse_line only adds to the script, so the counts, flags and defaults must start at zero.
    memset(&script, 0, sizeof script);
    uint16_t ax = 0x3D00;
    if (!dos(&ax, 0, 0, NEAR(path))) {
        say("TBHELP: cannot open ");
        say(path);
        say("\r\n");
        return false;
    }
    uint16_t h = ax;
    ax = 0x3F00;
    // One byte is kept back for the NUL that ends the text.
    bool ok = dos(&ax, h, kConfigMax - 1, NEAR(log_base));
    // After a failed read the text is empty, the file is still closed, and the final return
    // reports the failure.
    uint16_t n = ok ? ax : 0;
    log_base[n] = 0;
    ax = 0x3E00;
    dos(&ax, h, 0, 0);
    char* p = log_base;
    uint16_t targeted = 0;
    // 1Ah is the DOS end-of-text mark; anything behind it is ignored.
    for (uint16_t line = 1; *p && *p != 0x1A; ++line) {
        char* l = p;
        while (*p && *p != '\n' && *p != 0x1A) ++p;
        if (*p == '\n') *p++ = 0;
        else *p = 0;
        // Remembered to tell what this line adds. A line adds at most one rule, so a new one sits
        // at index `rules`.
        uint8_t rules = script.rule_count, flags = script.flags;
        if (!parse_line(l)) {
            bad_line(path, line);
            return false;
        }
        // Relies on the order of the rule kinds: RuleCrit and those after it act on the target.
        bool on_target = (script.rule_count > rules && script.rules[rules].kind >= RuleCrit) ||
                         ((script.flags ^ flags) & FlagClobber);
        // Only the first such line is kept and the check waits for the end of the file, so TARGET
        // may come after the statements that need it.
        if (on_target && !targeted) targeted = line;
    }
    if (targeted && !script.target[0]) {
        bad_line(path, targeted);
        return false;
    }
    return ok;
}

struct Reply {
    bool present, ok;
    uint16_t ax, seg;
};

Reply private_call(uint8_t op, uint16_t dx = 0) {
    bool cf;
    uint16_t ax = (uint16_t)(0xFB00 | op), bx = TBH_SIG_BX, cx = TBH_SIG_CX;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax), "+b"(bx), "+c"(cx) : "d"(dx) : "memory");
    // A resident copy is recognised by the changed CX alone; ax and seg mean something only if it
    // is present.
    return Reply{cx == TBH_REPLY_CX, !cf, ax, bx};
}

// Ours from the start, also after our own exit: DOS puts back what the
// PSP holds.
void own_vector(uint8_t n, uint16_t psp_off, void (*entry)()) {
    FarPointer p{NEAR(entry), code_segment()};
    far_write_pointer(0, (uint16_t)(n * 4), p);
    far_write_pointer(psp_seg, psp_off, p);
}

[[noreturn]] void install() {
    uint16_t bx, es;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(bx), "=r"(es)
                 : "a"(0x3400)
                 : "memory");
    h_indos = FarPointer{bx, es};
    take_script_flags();
    log_size = script.log_kb ? (uint16_t)(script.log_kb * 1024) : kLogDefault;
    reset_state();
    say("TBHELP installed\r\n");
    irq_disable();
    h_prev_int21 = far_read_pointer(0, 0x84);
    h_prev_int16 = far_read_pointer(0, 0x58);
    h_prev_int10 = far_read_pointer(0, 0x40);
    h_prev_int1c = far_read_pointer(0, 0x70);
    far_write_pointer(0, 0x84, FarPointer{NEAR(&int21_entry), code_segment()});
    far_write_pointer(0, 0x58, FarPointer{NEAR(&int16_entry), code_segment()});
    far_write_pointer(0, 0x40, FarPointer{NEAR(&int10_entry), code_segment()});
    far_write_pointer(0, 0x70, FarPointer{NEAR(&int1c_entry), code_segment()});
    own_vector(0x23, 0x0E, int23_entry);
    own_vector(0x24, 0x12, int24_entry);
    // PSP, the stack area, the image and the log; the helper's memory
    // starts 10h paragraphs above its PSP.
    prev21_jump(0x3100, (uint16_t)(0x10 + (NEAR(log_base) + (uint32_t)log_size + 15) / 16));
}

uint8_t run(char* p, bool resident) {
    char* cmd = word(&p);
    char* arg = word(&p);
    char upper[12];
    uint8_t i = 0;
    // Works on a copy because cmd may be a config path, which is passed on as typed. Eleven
    // characters are enough for every command.
    for (; cmd[i] && i < sizeof upper - 1; ++i) upper[i] = cmd[i];
    upper[i] = 0;
    upcase(upper);
    bool transient = upper[0] == '/';
    if (!*cmd || (transient && !resident)) {
        say(*cmd ? "TBHELP not resident\r\n"
                 : "usage: TBHELP <config> | /DUMP <path> | /CLEAR | /CONFIG <file>\r\n");
        return 1;
    }
    if (!transient) {
        if (resident) {
            say("TBHELP already installed\r\n");
            return 1;
        }
        if (!load_config(cmd)) return 1;
        install();
    }
    const char* done;
    Reply r{};
    if (same(upper, "/DUMP") && *arg) {
        r = private_call(OpDump, NEAR(arg));
        done = "DUMPED\r\n";
    } else if (same(upper, "/CLEAR")) {
        r = private_call(OpClear);
        done = "CLEARED\r\n";
    } else if (same(upper, "/CONFIG") && *arg) {
        // Parsed into this copy's own script first, so a bad file leaves the resident one's script
        // as it was.
        if (!load_config(arg)) return 1;
        r = private_call(OpConfig, NEAR(&script));
        done = "CONFIGURED\r\n";
    } else {
        say("TBHELP: bad command\r\n");
        return 1;
    }
    if (!r.ok) {
        say("TBHELP: failed, error ");
        say_number(r.ax);
        say("\r\n");
        return 1;
    }
    say(done);
    return 0;
}

// The whole segment for the config file, and room for the largest log.
bool grow(uint16_t psp) {
    bool cf;
    // 4Ah wants the block in ES and its size in paragraphs: 10h for the PSP, the rest rounded up.
    // LOGSIZE is not known yet, so the largest log is assumed; install keeps only what the chosen
    // size needs.
    uint16_t ax = 0x4A00, bx = (uint16_t)(0x10 + (NEAR(log_base) + kLogMaxKb * 1024u + 15) / 16);
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(cf), "+a"(ax), "+b"(bx)
                 : "r"(psp)
                 : "memory");
    return !cf;
}

}  // namespace

extern "C" uint8_t helper_main(uint16_t psp) {
    psp_seg = psp;
    // Rounded up to a paragraph so that log_seg:0 is the same byte as log_base: an image_end of
    // 4321h gives 4330h, and the segment is 433h above ours.
    log_base = (char*)(uintptr_t)((NEAR(image_end) + 15) & ~15u);
    log_seg = (uint16_t)(code_segment() + NEAR(log_base) / 16);
    uint8_t n = far_read8(psp, 0x80);
    if (n > sizeof args - 1) n = sizeof args - 1;
    far_copy_in(args, psp, 0x81, n);
    args[n] = 0;
    // The first call of a transient copy: it mutes the resident one.
    Reply r = private_call(OpAttach);
    // Both copies are the same image, so our offset of the variable is valid in the resident's
    // segment. prev21_jump below needs it, as install never fills it in here.
    if (r.present) h_prev_int21 = far_read_pointer(r.seg, NEAR(&h_prev_int21));
    uint8_t rc = 1;
    if (grow(psp)) rc = run(args, r.present);
    else say("TBHELP: not enough memory\r\n");
    if (!r.present) return rc;
    // Every outcome of run comes back here, so the resident copy is unmuted on failure too. The
    // exit then goes straight to the previous handler, past the hook that is active again.
    private_call(OpDetach);
    prev21_jump((uint16_t)(0x4C00 | rc), 0);
}
