// One small wrapper per DOS or BIOS service: the registers of the published
// interface in, the carry flag out as `ok`. Only the thin routines around the
// pure logic include this; the host build never does.
#pragma once
#include <stdint.h>

#include "console/far.h"

// 21h/09h: text ending in '$'.
inline void dos_display(const char* text) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(text) : "memory");
}
// 21h/0Dh
inline void dos_disk_reset() {
    uint16_t ax = 0x0D00;
    asm volatile("int $0x21" : "+a"(ax)::"memory");
}
// 21h/0Eh: 0 = A:
inline void dos_select_disk(uint8_t drive) {
    uint16_t ax = 0x0E00;
    asm volatile("int $0x21" : "+a"(ax) : "d"(drive) : "memory", "cc");
}
// 21h/19h: current drive, 0 = A:
inline uint8_t dos_current_disk() {
    uint16_t ax = 0x1900;
    asm volatile("int $0x21" : "+a"(ax)::"memory");
    return (uint8_t)ax;
}
inline bool dos_change_dir(const char* path) {
    bool cf;
    uint16_t ax = 0x3B00;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "d"(path) : "memory");
    return !cf;
}
inline bool dos_create(const char* name, uint16_t* handle) {
    bool cf;
    uint16_t ax = 0x3C00;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "c"(0), "d"(name) : "memory");
    if (!cf) *handle = ax;
    return !cf;
}
inline bool dos_open(const char* name, uint8_t mode, uint16_t* handle) {
    bool cf;
    uint16_t ax = 0x3D00 | mode;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax) : "d"(name) : "memory");
    if (!cf) *handle = ax;
    return !cf;
}
inline void dos_close(uint16_t handle) {
    uint16_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "memory", "cc");
}
// 21h/3Fh and 40h with the buffer at seg:off; DS is the buffer's segment for
// the call only.
inline bool dos_transfer(uint8_t fn, uint16_t handle, uint16_t count, uint16_t seg, uint16_t off,
                         uint16_t* moved) {
    bool cf;
    uint16_t ax = (uint16_t)(fn << 8);
    asm volatile("pushw %%ds\n\tmovw %w[s], %%ds\n\tint $0x21\n\tpopw %%ds"
                 : "=@ccc"(cf), "+a"(ax)
                 : "b"(handle), "c"(count), "d"(off), [s] "r"(seg)
                 : "memory");
    *moved = ax;
    return !cf;
}
inline bool dos_read(uint16_t h, uint16_t n, uint16_t seg, uint16_t off, uint16_t* moved) {
    return dos_transfer(0x3F, h, n, seg, off, moved);
}
inline bool dos_write(uint16_t h, uint16_t n, uint16_t seg, uint16_t off, uint16_t* moved) {
    return dos_transfer(0x40, h, n, seg, off, moved);
}
inline void dos_delete(const char* name) {
    uint16_t ax = 0x4100;
    asm volatile("int $0x21" : "+a"(ax) : "d"(name) : "memory", "cc");
}
inline bool dos_allocate(uint16_t paras, uint16_t* seg) {
    bool cf;
    uint16_t ax = 0x4800;
    uint16_t bx = paras;
    asm volatile("int $0x21" : "=@ccc"(cf), "+a"(ax), "+b"(bx)::"memory");
    if (!cf) *seg = ax;
    return !cf;
}
// 49h and 4Ah take the block in ES; ES is put back before C++ goes on.
inline bool dos_free(uint16_t seg) {
    bool cf;
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\tmovw %w[s], %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(cf), "+a"(ax)
                 : [s] "r"(seg)
                 : "memory");
    return !cf;
}
inline bool dos_resize(uint16_t seg, uint16_t paras) {
    bool cf;
    uint16_t bx = paras, ax = 0x4A00;
    asm volatile("pushw %%es\n\tmovw %w[s], %%es\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(cf), "+b"(bx), "+a"(ax)
                 : [s] "r"(seg)
                 : "memory");
    return !cf;
}
[[noreturn]] inline void dos_terminate(uint8_t code) {
    asm volatile("int $0x21" ::"a"(0x4C00 | code));
    __builtin_unreachable();
}
inline void dos_set_psp(uint16_t psp) {
    uint16_t ax = 0x5000;
    asm volatile("int $0x21" : "+a"(ax) : "b"(psp) : "memory");
}
inline uint16_t dos_get_psp() {
    uint16_t bx, ax = 0x5100;
    asm volatile("int $0x21" : "=b"(bx), "+a"(ax)::"memory");
    return bx;
}

// Some BIOSes lose BP in video calls; keep it.
inline void bios_scroll_up(uint8_t attr, uint16_t top_left, uint16_t bottom_right) {
    uint16_t ax = 0x0600;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 : "b"((uint16_t)(attr << 8)), "c"(top_left), "d"(bottom_right)
                 : "memory", "cc", "esi", "edi");
}
inline void bios_set_cursor(uint8_t page, uint16_t row_col) {
    uint16_t ax = 0x0200;
    asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
                 : "+a"(ax)
                 : "b"((uint16_t)(page << 8)), "d"(row_col)
                 : "memory", "cc", "esi", "edi");
}
// 16h/01h: true while a key waits.
inline bool bios_key_waiting() {
    bool zf;
    uint16_t ax = 0x0100;
    asm volatile("int $0x16" : "=@ccz"(zf), "+a"(ax)::"memory");
    return !zf;
}
// 16h/00h: AL = character, AH = scan code.
inline uint16_t bios_read_key() {
    uint16_t ax = 0;
    asm volatile("int $0x16" : "+a"(ax)::"memory", "cc");
    return ax;
}
