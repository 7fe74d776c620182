#include "testbed/kit/ltcheck/log.h"

#include "console/cpu.h"
#include "console/dos.h"
#include "testbed/kit/ltcheck/files.h"
#include "testbed/kit/ltcheck/paths.h"
#include "testbed/kit/ltcheck/state.h"

namespace ltcheck {

static char text[160];
uint8_t text_n;
uint16_t log_h;
bool log_ok;
const char* label = "";
static bool verdict;  // of the check whose line is being built

void put_char(char c) {
    if (text_n < sizeof text - 2) text[text_n++] = c;
}
void put(const char* s) {
    while (*s) put_char(*s++);
}
void put_dec(uint32_t v) {
    char d[10];
    uint8_t n = 0;
    do d[n++] = (char)('0' + v % 10);
    while (v /= 10);
    while (n) put_char(d[--n]);
}
void put_hex(uint32_t v, uint8_t digits) {
    while (digits--) put_char("0123456789ABCDEF"[(v >> (4 * digits)) & 15]);
}
void put_short(const char* s, uint8_t most) {
    uint8_t n = 0;
    while (s[n] && n < most) put_char(s[n++]);
    if (s[n]) put("...");
}

void put_two(uint8_t v) {
    put_char((char)('0' + v / 10));
    put_char((char)('0' + v % 10));
}
void put_pointer(FarPointer p) {
    put_hex(p.seg, 4);
    put_char(':');
    put_hex(p.off, 4);
}
void put_drive() {
    put_char(st.drive);
    put_char(':');
}

static void write_text(uint16_t h) {
    uint16_t moved;
    dos_write(h, text_n, code_segment(), NEAR(text), &moved);
}
static void end_line(bool screen) {
    if (screen && text_n > 78) {
        text_n = 75;
        put("...");
    }
    text[text_n++] = '\r';
    text[text_n++] = '\n';
    if (screen) write_text(1);
    if (log_ok) write_text(log_h);
    text_n = 0;
}
void show() { end_line(true); }
void note() { end_line(false); }

void begin(bool ok) {
    verdict = ok;
    text_n = 0;
    put(ok ? "PASS  " : "FAIL  ");
    put(label);
}
void finish() {
    if (verdict)
        ++st.passed;
    else
        ++st.failed;
    show();
}
void tally() {
    put("LTEST: ");
    put_dec(st.passed);
    put(" passed, ");
    put_dec(st.failed);
    put(" failed");
    show();
}

bool open_log(bool fresh) {
    on_drive(path_b, "\\LTEST.LOG");
    log_h = fresh ? 0 : open_append(path_b);
    if (!log_h && !dos_create(path_b, &log_h)) log_h = 0;
    log_ok = log_h != 0;
    return log_ok;
}

}  // namespace ltcheck
