// One small wrapper per DOS or BIOS service: the registers of the published
// interface in, the carry flag out as a bool that is true on success. Only
// the thin routines around the pure logic include this; the host build
// never does.
#pragma once
#include <stdint.h>

#include "console/dos_defs.h"
#include "console/far.h"
#include "console/inline.h"

// Every service goes through console/int.S, which gives EBX, ESI, EDI and
// EBP back whole whatever a TSR or BIOS does to their upper halves; EAX,
// ECX and EDX are in-out operands or clobbered. Two make their INT
// themselves: the terminate, which does not come back, and
// dos_swappable_area, whose answer comes in DS:SI.
#define INT10 "callw bios_int10"
#define INT16 "callw bios_int16"
#define INT21 "callw dos_int21"
#define DISPLAY_DX "callw dos_display_dx"
#define INT_CLOBBERS "memory", "cc"
// A constant AX, or a near pointer in DX, is loaded inside the asm with a
// 16-bit move, where g++ would load each 32-bit. DX comes first, as the
// pointer may sit in AX.
#define AX_IS(v) "movw $" #v ", %%ax\n\t"
#define DX_IS "movw %w[dx], %%dx\n\t"
// The same for an AX that is mostly a constant, passed as [ax] "g".
#define AX_G "movw %w[ax], %%ax\n\t"

// 21h/09h: text ending in '$'.
ASM_INLINE void dos_display(const char* text) {
    uint16_t ax;
    asm volatile(DX_IS DISPLAY_DX : "=a"(ax) : [dx] "g"(text) : INT_CLOBBERS, "ecx", "edx");
}
// 21h/0Dh
ASM_INLINE void dos_disk_reset() {
    uint16_t ax;
    asm volatile(AX_IS(0x0D00) INT21 : "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
}
// A drive letter as DOS numbers drives, 0 = A:. One byte subtracted, where
// g++ takes the whole register.
ASM_INLINE uint8_t drive_number(uint8_t letter) {
    asm("subb $0x41, %0" : "+q"(letter));
    return letter;
}
// 21h/0Bh: the console status, asked only for what DOS does on the way:
// MS-DOS's console driver holds a Break key until a console status check
// or read, and takes it then, under the INT 23h in place.
ASM_INLINE void dos_take_break() {
    uint16_t ax;
    asm volatile(AX_IS(0x0B00) INT21 : "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
}
// 21h/0Eh: 0 = A:. DX is widened inside, shorter than g++'s widening.
ASM_INLINE void dos_select_disk(uint8_t drive) {
    uint16_t ax;
    asm volatile("movzbw %b[d], %%dx\n\t" AX_IS(0x0E00) INT21 : "=a"(ax) : [d] "qm"(drive) : INT_CLOBBERS, "ecx", "edx");
}
// 21h/19h: current drive, 0 = A:
ASM_INLINE uint8_t dos_current_disk() {
    uint16_t ax;
    asm volatile(AX_IS(0x1900) INT21 : "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return (uint8_t)ax;
}
// 21h/1Ah and 2Fh: the disk transfer address of the current process.
ASM_INLINE void dos_set_dta(FarPointer dta) {
    uint16_t ax, dx = dta.off, seg = dta.seg;
    asm volatile("pushw %%ds\n\tmovw %w[s], %%ds\n\t" AX_IS(0x1A00) INT21 "\n\tpopw %%ds"
                 : "=a"(ax), "+d"(dx), [s] "+b"(seg)::INT_CLOBBERS, "ecx");
}
// The same from a pointer in the launcher's memory: DS:DX in one LDS.
ASM_INLINE void dos_set_dta_from(const FarPointer& dta) {
    uint16_t ax;
    asm volatile("pushw %%ds\n\tldsw %[p], %%dx\n\t" AX_IS(0x1A00) INT21 "\n\tpopw %%ds"
                 : "=a"(ax)
                 : [p] "m"(dta)
                 : INT_CLOBBERS, "ecx", "edx");
}
// Stored straight from BX and ES.
ASM_INLINE void dos_get_dta(FarPointer& to) {
    uint16_t ax;
    asm volatile("pushw %%es\n\t" AX_IS(0x2F00) INT21 "\n\tmovw %%bx, %[o]\n\tmovw %%es, %[s]\n\tpopw %%es"
                 : "=a"(ax), [o] "=m"(to.off), [s] "=m"(to.seg)::INT_CLOBBERS, "ebx", "ecx", "edx");
}
// 21h/3Bh: the current directory of the path's drive.
ASM_INLINE bool dos_change_dir(const char* path) {
    bool cf;
    uint16_t ax;
    asm volatile(DX_IS AX_IS(0x3B00) INT21
                 : "=@ccc"(cf), "=a"(ax)
                 : [dx] "g"(path)
                 : INT_CLOBBERS, "ecx", "edx");
    return !cf;
}
// 21h/3Ch: a new file, or an old one cut to nothing; *handle only on success.
ASM_INLINE bool dos_create(const char* name, uint16_t* handle) {
    bool cf;
    uint16_t ax;
    asm volatile(DX_IS AX_IS(0x3C00) "xorw %%cx, %%cx\n\t" INT21
                 : "=@ccc"(cf), "=a"(ax)
                 : [dx] "g"(name)
                 : INT_CLOBBERS, "ecx", "edx");
    if (!cf) *handle = ax;
    return !cf;
}
// 21h/3Dh with the access and sharing mode in AL; *handle only on success.
ASM_INLINE bool dos_open(const char* name, uint8_t mode, uint16_t* handle) {
    bool cf;
    uint16_t ax;
    asm volatile(DX_IS AX_G INT21
                 : "=@ccc"(cf), "=&a"(ax)
                 : [dx] "g"(name), [ax] "g"((uint16_t)(0x3D00 | mode))
                 : INT_CLOBBERS, "ecx", "edx");
    if (!cf) *handle = ax;
    return !cf;
}
// 21h/3Eh
ASM_INLINE bool dos_close(uint16_t handle) {
    bool cf;
    uint16_t ax;
    asm volatile(AX_IS(0x3E00) INT21 : "=@ccc"(cf), "=a"(ax), "+b"(handle)::INT_CLOBBERS, "ecx", "edx");
    return !cf;
}
// 21h/3Fh and 40h with the buffer at seg:off; DS is the buffer's segment for
// the call only. AX comes whole (3F00h, 4000h): one 16-bit load where the
// function is kept in memory. ECX is kept, so that the caller can compare
// the count with what moved without keeping it elsewhere. These three take
// more arguments than registers carry them in: always inline.
ASM_INLINE bool dos_transfer(uint16_t function, uint16_t handle, uint16_t count, uint16_t seg,
                                                 uint16_t off, uint16_t* moved) {
    bool cf;
    uint16_t ax = function;
    asm volatile("pushl %%ecx\n\tpushw %%ds\n\tmovw %w[s], %%ds\n\t" INT21 "\n\tpopw %%ds\n\tpopl %%ecx"
                 : "=@ccc"(cf), "+a"(ax), "+b"(handle), "+d"(off)
                 : "c"(count), [s] "S"(seg)
                 : "memory");
    *moved = ax;
    return !cf;
}
// dos_transfer's read and write.
ASM_INLINE bool dos_read(uint16_t h, uint16_t n, uint16_t seg, uint16_t off, uint16_t* moved) {
    return dos_transfer(0x3F00, h, n, seg, off, moved);
}
ASM_INLINE bool dos_write(uint16_t h, uint16_t n, uint16_t seg, uint16_t off, uint16_t* moved) {
    return dos_transfer(0x4000, h, n, seg, off, moved);
}
// 21h/41h; whether DOS deleted the file is not asked.
ASM_INLINE void dos_delete(const char* name) {
    uint16_t ax;
    asm volatile(DX_IS AX_IS(0x4100) INT21 : "=a"(ax) : [dx] "g"(name) : INT_CLOBBERS, "ecx", "edx");
}
// The segment of a block's memory control block, the one below it. One
// 16-bit DEC, where g++ takes 32-bit arithmetic.
ASM_INLINE uint16_t mcb_of(uint16_t seg) {
    asm("decw %0" : "+r"(seg));
    return seg;
}
// 21h/48h: *seg only on success.
ASM_INLINE bool dos_allocate(uint16_t paras, uint16_t* seg) {
    bool cf;
    uint16_t ax;
    asm volatile(AX_IS(0x4800) INT21 : "=@ccc"(cf), "=a"(ax), "+b"(paras)::INT_CLOBBERS, "ecx", "edx");
    if (!cf) *seg = ax;
    return !cf;
}
// 21h/49h and 4Ah take the block in ES; ES is put back before C++ goes on,
// from DS, which it always equals there: the segment may then be read from
// memory, even the stack, where a push first would move it.
ASM_INLINE bool dos_free(uint16_t seg) {
    bool cf;
    uint16_t ax;
    asm volatile("movw %w[s], %%es\n\t" AX_IS(0x4900) INT21 "\n\tpushw %%ds\n\tpopw %%es"
                 : "=@ccc"(cf), "=a"(ax)
                 : [s] "rm"(seg)
                 : INT_CLOBBERS, "ecx", "edx");
    return !cf;
}
ASM_INLINE bool dos_resize(uint16_t seg, uint16_t paras) {
    bool cf;
    uint16_t ax;
    asm volatile("movw %w[s], %%es\n\t" AX_IS(0x4A00) INT21 "\n\tpushw %%ds\n\tpopw %%es"
                 : "=@ccc"(cf), "+b"(paras), "=a"(ax)
                 : [s] "rm"(seg)
                 : INT_CLOBBERS, "ecx", "edx");
    return !cf;
}
// 21h/58h: AX = 5800h get / 5801h set the allocation strategy, 5802h get /
// 5803h set the UMB link state (DOS 5 and later), BX the value to set.
// Gives AL (every value fits it; a link-state get leaves AH), or FFh where
// DOS refused: no valid value. BX and AX are loaded inside, 16-bit.
ASM_INLINE uint8_t dos_memory_mode(uint16_t function, uint16_t bx) {
    uint16_t ax;
    asm volatile("movw %w[bx], %%bx\n\t" AX_G INT21 "\n\tjnc 1f\n\tmovb $0xFF, %%al\n1:"
                 : "=&a"(ax)
                 : [ax] "g"(function), [bx] "g"(bx)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
    return (uint8_t)ax;
}
// The same for 5800h or 5802h, which read no BX: it goes as 0, so that DOS
// and the hooks before it see the same registers at every call.
ASM_INLINE uint8_t dos_get_memory_mode(uint16_t function) {
    uint16_t ax;
    asm volatile("xorw %%bx, %%bx\n\t" AX_G INT21 "\n\tjnc 1f\n\tmovb $0xFF, %%al\n1:"
                 : "=&a"(ax)
                 : [ax] "g"(function)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
    return (uint8_t)ax;
}
// 21h/5801h and 5803h: a value dos_memory_mode gave back, into BX; none
// (FFh) makes no call. A refusal changes nothing. BL is tested once
// widened into BX, shorter than g++'s test.
ASM_INLINE void dos_set_memory_mode(uint16_t function, uint8_t was) {
    uint16_t ax;
    asm volatile("movzbw %[v], %%bx\n\tcmpb $0xFF, %%bl\n\tje 1f\n\t" AX_G INT21 "\n1:"
                 : "=&a"(ax)
                 : [ax] "g"(function), [v] "qm"(was)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
}
// 21h/5803h, then 5801h: first fit in low memory only with the UMBs out
// of the chain, or (upper) in upper memory only with them in: link BX =
// upper, then strategy BX = upper << 6. A DOS before 5 refuses the link.
ASM_INLINE void dos_set_first_fit(bool upper) {
    uint16_t ax;
    asm volatile("movzbw %b[u], %%bx\n\tpushw %%bx\n\t" AX_IS(0x5803) INT21 "\n\tpopw %%bx\n\t"
                 "shlw $6, %%bx\n\t" AX_IS(0x5801) INT21
                 : "=a"(ax)
                 : [u] "qm"(upper)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
}
// 21h/4Ch with the return code; the INT is made here, as nothing comes back.
[[noreturn]] ASM_INLINE void dos_terminate(uint8_t code) {
    asm volatile(AX_G "int $0x21" ::[ax] "g"((uint16_t)(0x4C00 | code)));
    __builtin_unreachable();
}
// 21h/50h: BX loaded inside, 16 bits, where g++ may load all of EBX from
// memory.
ASM_INLINE void dos_set_psp(uint16_t psp) {
    uint16_t ax;
    asm volatile("movw %w[p], %%bx\n\t" AX_IS(0x5000) INT21
                 : "=a"(ax)
                 : [p] "g"(psp)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
}
// 21h/51h: the current PSP.
ASM_INLINE uint16_t dos_get_psp() {
    uint16_t bx, ax;
    asm volatile(AX_IS(0x5100) INT21 : "=b"(bx), "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return bx;
}

// DOS's current-PSP word, found once at start-up (dos_swappable_area).
// Reading or writing it there is all that 21h/51h and 50h do; the run
// switches to its own PSP that way, so that no call lies in between in
// which DOS could take a Ctrl-Break as the host's.
extern "C" FarPointer dos_psp_word;
// Where dos_psp_word points: the current PSP, read or written in place.
ASM_INLINE uint16_t dos_psp_read() {
    uint16_t v;
    asm volatile("lfsw dos_psp_word, %%bx\n\tmovw %%fs:(%%bx), %0" : "=b"(v)::"memory");
    return v;
}
ASM_INLINE void dos_psp_write(uint16_t psp) {
    asm volatile("lfsw dos_psp_word, %%bx\n\tmovw %w[p], %%fs:(%%bx)" ::[p] "r"(psp) : "memory", "ebx");
}
// 21h/5D06h (DOS 3.0 and later): DOS's swappable data area, whose word at
// 10h is the current PSP, for handlers that may make no DOS call; false
// where DOS refuses. DOS gives the area in DS:SI, which the INT thunk
// would not hand back, so this call keeps every register itself and
// returns through the saved AX and CX.
ASM_INLINE bool dos_swappable_area(FarPointer* area) {
    bool cf;
    uint16_t off, seg;
    asm volatile("pushw %%ds\n\tpushal\n\tmovw $0x5D06, %%ax\n\tint $0x21\n\t"
                 "movw %%si, 28(%%esp)\n\tmovw %%ds, 24(%%esp)\n\tpopal\n\tpopw %%ds"
                 : "=@ccc"(cf), "=a"(off), "=c"(seg)::"memory");
    *area = {off, seg};
    return !cf;
}

// 10h/02h: the cursor of a page to row (high byte) and column (low byte).
ASM_INLINE void bios_set_cursor(uint8_t page, uint16_t row_col) {
    uint16_t ax;
    asm volatile("movw %w[b], %%bx\n\tmovw %w[d], %%dx\n\t" AX_IS(0x0200) INT10
                 : "=a"(ax)
                 : [b] "g"((uint16_t)(page << 8)), [d] "g"(row_col)
                 : INT_CLOBBERS, "ebx", "ecx", "edx");
}
// The BIOS tick count's low word (BDA_TICKS), about 18.2 a second. FS
// from a pushed byte: far_read16 would load the segment 32-bit.
ASM_INLINE uint16_t bios_tick_low() {
    uint16_t t;
    asm volatile("pushw %[bda]\n\tpopw %%fs\n\tmovw %%fs:%c[ticks], %0"
                 : "=r"(t)
                 : [bda] "i"(BDA_SEGMENT), [ticks] "i"(BDA_TICKS));
    return t;
}
// Returns once `ticks` ticks have passed since `since`, a bios_tick_low
// value; the difference is taken signed, so the count's return to 0 at
// midnight makes the wait longer, never shorter.
ASM_INLINE void bios_wait_ticks(uint16_t since, uint8_t ticks) {
    uint16_t ax;
    asm volatile("pushw %[bda]\n\tpopw %%fs\n1:\tmovw %%fs:%c[t], %%ax\n\tsubw %w[s], %%ax\n\t"
                 "cmpw %[n], %%ax\n\tjl 1b"
                 : "=&a"(ax)
                 : [s] "r"(since), [n] "i"(ticks), [bda] "i"(BDA_SEGMENT), [t] "i"(BDA_TICKS)
                 : "cc");
}
// 16h/01h: true while a key waits.
ASM_INLINE bool bios_key_waiting() {
    bool zf;
    uint16_t ax;
    asm volatile(AX_IS(0x0100) INT16 : "=@ccz"(zf), "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return !zf;
}
// 16h/00h: AL = character, AH = scan code.
ASM_INLINE uint16_t bios_read_key() {
    uint16_t ax;
    asm volatile("xorw %%ax, %%ax\n\t" INT16 : "=a"(ax)::INT_CLOBBERS, "ecx", "edx");
    return ax;
}
