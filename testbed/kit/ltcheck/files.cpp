#include "testbed/kit/ltcheck/files.h"

#include "console/cpu.h"
#include "console/dos.h"

namespace ltcheck {

uint8_t buf[2048];
char line[160];

static bool dos_dx(uint16_t ax, const char* dx) {
    bool cf;
    asm volatile(INT21 : "=@ccc"(cf), "+a"(ax), "+d"(dx)::INT_CLOBBERS, "ecx");
    return !cf;
}
bool make_dir(const char* p) { return dos_dx(0x3900, p); }
bool remove_dir(const char* p) { return dos_dx(0x3A00, p); }
bool remove_file(const char* p) { return dos_dx(0x4100, p); }

int16_t attributes(const char* p) {
    bool cf;
    uint16_t ax = 0x4300, cx = 0;
    asm volatile(INT21 : "=@ccc"(cf), "+a"(ax), "+c"(cx), "+d"(p)::INT_CLOBBERS);
    return cf ? -1 : (int16_t)(cx & 0xFF);
}
bool exists(const char* p) { return attributes(p) >= 0; }
void clear_attributes(const char* p) {
    uint16_t ax = 0x4301, cx = 0;
    asm volatile(INT21 : "+a"(ax), "+c"(cx), "+d"(p)::INT_CLOBBERS);
}

bool directory_of(uint8_t drive1, char* out64) {
    bool cf;
    uint16_t ax = 0x4700, dx = drive1;
    asm volatile(INT21 : "=@ccc"(cf), "+a"(ax), "+d"(dx) : "S"(out64) : INT_CLOBBERS, "ecx");
    if (cf) out64[0] = 0;
    return !cf;
}

bool free_space(uint8_t drive1, uint32_t* cluster_bytes, uint32_t* free_clusters) {
    uint16_t ax = 0x3600, bx, cx, dx = drive1;
    asm volatile(INT21 : "+a"(ax), "=b"(bx), "=c"(cx), "+d"(dx)::INT_CLOBBERS);
    if (ax == 0xFFFF || !ax || !cx) return false;
    *cluster_bytes = (uint32_t)ax * cx;
    *free_clusters = bx;
    return true;
}

Found found;

bool find_first(const char* pattern, uint16_t attrs) {
    dos_set_dta(FarPointer{NEAR(&found), code_segment()});
    bool cf;
    uint16_t ax = 0x4E00;
    asm volatile(INT21 : "=@ccc"(cf), "+a"(ax), "+c"(attrs), "+d"(pattern)::INT_CLOBBERS);
    return !cf;
}
bool find_next() {
    bool cf;
    uint16_t ax = 0x4F00;
    asm volatile(INT21 : "=@ccc"(cf), "+a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return !cf;
}

uint16_t open_append(const char* p) {
    uint16_t h;
    if (!dos_open(p, 2, &h)) return 0;
    uint16_t ax = 0x4202, cx = 0, dx = 0;
    asm volatile(INT21 : "+a"(ax), "+c"(cx), "+d"(dx) : "b"(h) : INT_CLOBBERS);
    return h;
}

int32_t copy_file(const char* from, const char* to) {
    uint16_t in, out, got, moved;
    if (!dos_open(from, 0, &in)) return -1;
    if (!dos_create(to, &out)) {
        dos_close(in);
        return -2;
    }
    int32_t total = 0;
    bool ok = true;
    for (;;) {
        if (!dos_read(in, sizeof buf, code_segment(), NEAR(buf), &got)) {
            ok = false;
            break;
        }
        if (!got) break;
        if (!dos_write(out, got, code_segment(), NEAR(buf), &moved) || moved != got) {
            ok = false;
            break;
        }
        total += got;
    }
    dos_close(in);
    if (!dos_close(out)) ok = false;
    if (!ok) remove_file(to);
    return ok ? total : -2;
}

}  // namespace ltcheck
