// What the launcher reads of the host, all through the host's stack segment
// S at the time of its call, and the pure decisions made from it.
#pragma once
#include <stdint.h>

#include "console/far.h"

namespace host {
constexpr uint16_t kCheckSegment = 0x0000;   // S: segment X, X:0004h = S
constexpr uint16_t kGlobalSegment = 0x001A;  // S: segment G
constexpr uint16_t kBlockSegment = 0x001E;   // S: the block to swap
constexpr uint16_t kScreenService = 0x0072;  // S: FarPointer
constexpr uint16_t kSystemDrive = 0x017E;    // G
constexpr uint16_t kReturnDrive = 0x018A;    // G
constexpr uint16_t kStationId = 0x01FA;      // G
constexpr uint16_t kSettings = 0x021A;       // G: FarPointer to R
constexpr uint16_t kHostFlags = 0x0016;      // R

inline uint16_t global_segment(uint16_t s) { return far_read16(s, kGlobalSegment); }
inline uint16_t block_segment(uint16_t s) { return far_read16(s, kBlockSegment); }
inline FarPointer screen_service(uint16_t s) { return far_read_pointer(s, kScreenService); }

// The byte D into the structure at P: P's offset goes in BX, SI or DI with
// D as displacement, so the read needs no address-size prefix.
// field8_at: the same through the pointer kept at seg:at, field8_in through
// one in the launcher's memory; both load it with one LFS.
#ifdef HOST_BUILD
inline uint8_t field8(FarPointer p, uint16_t d) { return far_read8(p.seg, (uint16_t)(p.off + d)); }
inline uint8_t field8_at(uint16_t seg, uint16_t at, uint16_t d) { return field8(far_read_pointer(seg, at), d); }
inline uint8_t field8_in(const FarPointer& p, uint16_t d) { return field8(p, d); }
#else
[[gnu::always_inline]] inline uint8_t field8(FarPointer p, uint16_t d) {
    uint8_t v;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:%c3(%w2), %0"
                 : "=q,q,q"(v)
                 : "rm,rm,rm"(p.seg), "b,S,D"(p.off), "i,i,i"(d));
    return v;
}
[[gnu::always_inline]] inline uint8_t field8_at(uint16_t seg, uint16_t at, uint16_t d) {
    uint8_t v;
    uint16_t off;
    asm volatile("movw %w2, %%fs\n\tlfsw %%fs:%c3, %1\n\tmovb %%fs:%c4(%1), %0"
                 : "=q"(v), "=&b"(off)
                 : "rm"(seg), "i"(at), "i"(d));
    return v;
}
[[gnu::always_inline]] inline uint8_t field8_in(const FarPointer& p, uint16_t d) {
    uint8_t v;
    uint16_t off;
    asm volatile("lfsw %2, %1\n\tmovb %%fs:%c3(%1), %0" : "=q"(v), "=&b"(off) : "m"(p), "i"(d));
    return v;
}
#endif
}  // namespace host

// Where the swap goes (HostFlags bits 4-6), which decides the disks to ask
// for.
enum class SwapMode : uint8_t { HardDisk, TwoDrive, SingleDrive };

// The genuine host's stack segment names a segment that points back at it.
bool check_caller(uint16_t s);
uint8_t fetch_host_flags(uint16_t s);
inline SwapMode swap_mode_of(uint8_t host_flags) {
    if (host_flags & 0x40) return SwapMode::SingleDrive;
    if (host_flags & 0x30) return SwapMode::TwoDrive;
    return SwapMode::HardDisk;
}

// The service check's AX for a HostFlags value.
uint16_t service_check_reply(uint8_t host_flags);
// A station code goes into file names: 0 (none) or two file-name characters.
bool station_code_allowed(uint16_t station);
