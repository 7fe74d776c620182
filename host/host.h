// What the launcher reads of the host, all through the host's stack segment
// S at the time of its call, and the pure decisions made from it.
#pragma once
#include <stdint.h>

#include "console/far.h"

namespace host {
constexpr uint16_t kCheckSegment = 0x0000;   // S: segment X, X:0004h = S
constexpr uint16_t kCheckWord = 0x0004;      // X: S in a genuine host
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
