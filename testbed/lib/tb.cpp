#include "testbed/lib/tb.h"

#include "console/cpu.h"

extern "C" {
uint16_t tb_psp;
bool tb_exec_raw(const char* path, void* params);
}
uint16_t tb_out = 1;
static bool log_is_open;
static char tail_copy[130];

void tb_write(const void* data, uint16_t n) {
    uint16_t moved;
    // A DOS write of zero bytes cuts the file off at the current position, so empty text must not
    // reach it.
    if (n) dos_write(tb_out, n, code_segment(), NEAR(data), &moved);
}

uint16_t tb_strlen(const char* s) {
    uint16_t n = 0;
    while (s[n]) ++n;
    return n;
}

void tb_puts(const char* s) { tb_write(s, tb_strlen(s)); }
void tb_nl() { tb_write("\r\n", 2); }

void tb_hex(uint32_t v, uint8_t digits) {
    char buf[8];
    for (uint8_t i = 0; i < digits && i < 8; ++i) {
        uint8_t d = (uint8_t)((v >> (4 * (digits - 1 - i))) & 15);
        buf[i] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    }
    tb_write(buf, digits);
}

void tb_dec(uint32_t v) {
    char buf[10];
    uint8_t n = 0;
    do {
        // Digits fill buf from its end: 205 puts '5' at 9, '0' at 8 and '2' at 7, then three bytes
        // go out from buf + 7. Ten places hold the largest 32-bit value, and the do loop prints 0
        // as "0".
        buf[9 - n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    tb_write(buf + 10 - n, n);
}

void tb_hexbytes(uint16_t seg, uint16_t off, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        if (i) tb_write(" ", 1);
        tb_hex(far_read8(seg, (uint16_t)(off + i)), 2);
    }
}

bool tb_streq(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

bool tb_startswith(const char* s, const char* prefix) {
    while (*prefix)
        if (*s++ != *prefix++) return false;
    return true;
}

// Past eight digits the upper ones shift out; with no digit the result is 0.
uint32_t tb_parse_hex(const char* s) {
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    uint32_t v = 0;
    for (;; ++s) {
        char c = *s;
        uint8_t d;
        if (c >= '0' && c <= '9') d = (uint8_t)(c - '0');
        else if (c >= 'a' && c <= 'f') d = (uint8_t)(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = (uint8_t)(c - 'A' + 10);
        else return v;
        v = v << 4 | d;
    }
}

uint32_t tb_parse_dec(const char* s) {
    uint32_t v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (uint32_t)(*s++ - '0');
    return v;
}

uint16_t tb_env_segment() { return far_read16(tb_psp, 0x2C); }

bool tb_getenv(const char* name, char* buf, uint16_t size) {
    uint16_t env = tb_env_segment();
    uint16_t at = 0;
    // An empty string ends the environment block.
    while (far_read8(env, at)) {
        uint16_t k = 0;
        while (name[k] && far_read8(env, (uint16_t)(at + k)) == (uint8_t)name[k]) ++k;
        bool hit = !name[k] && far_read8(env, (uint16_t)(at + k)) == '=';
        if (hit) at = (uint16_t)(at + k + 1);
        uint16_t n = 0;
        // Runs to the NUL even without a hit or with buf full, so that the step after it lands on
        // the next variable. A long value is cut to size - 1 characters.
        for (uint8_t c; (c = far_read8(env, at)) != 0; ++at)
            if (hit && n + 1 < size) buf[n++] = (char)c;
        ++at;
        if (hit) {
            if (size) buf[n] = 0;
            return true;
        }
    }
    return false;
}

// The result is a static buffer that the next call overwrites.
const char* tb_tail() {
    uint8_t n = far_read8(tb_psp, 0x80);
    uint8_t i = 0;
    for (; i < n && i < 127; ++i) {
        uint8_t c = far_read8(tb_psp, (uint16_t)(0x81 + i));
        if (c == '\r') break;
        tail_copy[i] = (char)c;
    }
    tail_copy[i] = 0;
    return tail_copy;
}

bool tb_log_open(const char* path) {
    uint16_t h;
    // Opening comes first because creating would empty an existing log.
    if (!dos_open(path, 2, &h) && !dos_create(path, &h)) return false;
    // to the end, for appending
    uint16_t ax = 0x4202;
    asm volatile("int $0x21" : "+a"(ax) : "b"(h), "c"(0), "d"(0) : "memory", "cc");
    tb_out = h;
    log_is_open = true;
    return true;
}

void tb_log_close() {
    // Without the flag, a call with no log open would close handle 1.
    if (log_is_open) dos_close(tb_out);
    log_is_open = false;
    tb_out = 1;
}

bool tb_file_put(const char* path, const void* data, uint16_t n) {
    uint16_t h, moved;
    if (!dos_create(path, &h)) return false;
    // On a full disk DOS can report success with a short count, hence the comparison.
    bool ok = dos_write(h, n, code_segment(), NEAR(data), &moved) && moved == n;
    dos_close(h);
    return ok;
}

int32_t tb_file_size(const char* path) {
    uint16_t h;
    if (!dos_open(path, 0, &h)) return -1;
    uint16_t ax = 0x4202, dx = 0;
    asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : "b"(h), "c"(0) : "memory", "cc");
    dos_close(h);
    // DX:AX is the end position: DX=1, AX=0200h gives 66048.
    return (int32_t)((uint32_t)dx << 16 | ax);
}

void tb_memory_mode_text(char* text) {
    const char model[] = "ALLOC=00.. UMB=..";
    for (uint8_t i = 0; i < sizeof model; ++i) text[i] = model[i];
    uint8_t value[2] = {dos_memory_mode(0x5800, 0), dos_memory_mode(0x5802, 0)};
    for (uint8_t i = 0; i < 2; ++i)
        for (uint8_t d = 0; d < 2; ++d) text[8 + 7 * i + d] = "0123456789ABCDEF"[value[i] >> (4 - 4 * d) & 15];
}

bool tb_set_memory_mode(const char* setting) {
    const char* link = setting;
    while (*link && *link != ':') ++link;
    bool linked = dos_memory_mode(0x5803, *link ? (uint16_t)tb_parse_hex(link + 1) : 0) != 0xFF;
    return dos_memory_mode(0x5801, (uint16_t)tb_parse_hex(setting)) != 0xFF && linked;
}

// The tail starts with its length byte and ends in a CR. An env of 0 makes DOS pass on a copy of
// the caller's environment.
bool tb_exec(const char* path, uint16_t env, const uint8_t* tail, uint16_t* exit_code) {
    struct [[gnu::packed]] {
        uint16_t env;
        FarPointer tail, fcb1, fcb2;
    } params = {env, {NEAR(tail), code_segment()}, {0x5C, tb_psp}, {0x6C, tb_psp}};
    if (!tb_exec_raw(path, &params)) return false;
    uint16_t ax = 0x4D00;
    asm volatile("int $0x21" : "+a"(ax)::"memory", "cc");
    *exit_code = ax;
    return true;
}

// The tick and the counter, read again until the tick stayed the same
// around the counter's latch: the tick's interrupt comes at once when the
// counter starts a period, so a latch that saw the new period sees its
// tick too. In mode 3 (the BIOS's square wave) the counter runs down twice
// a period, by 2, and OUT tells the halves apart.
uint32_t tb_clock() {
    uint32_t tick;
    uint8_t status, lo, hi;
    do {
        tick = far_read32(0x40, 0x6C);
        asm volatile("outb %%al, $0x43" ::"a"((uint8_t)0xC2));  // read back counter 0: status and count
        asm volatile("inb $0x40, %0" : "=a"(status));
        asm volatile("inb $0x40, %0" : "=a"(lo));
        asm volatile("inb $0x40, %0" : "=a"(hi));
    } while (tick != far_read32(0x40, 0x6C));
    uint32_t left = lo | (uint32_t)hi << 8;
    if (!left) left = 0x10000;
    uint8_t mode = (uint8_t)(status >> 1 & 3);  // 2 or 6 reads as 2, 3 or 7 as 3
    uint32_t into = mode == 3 ? (0x10000 - left) / 2 + (status & 0x80 ? 0 : 0x8000) : 0x10000 - left;
    return (tick << 16) + into;
}
