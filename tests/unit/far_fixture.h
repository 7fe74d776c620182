// Helpers to lay out bytes in the host's stand-in for real-mode memory.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "console/far.h"

inline void put_bytes(uint16_t seg, uint16_t off, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) far_write8(seg, (uint16_t)(off + i), (uint8_t)bytes[i]);
}

inline std::string get_string(uint16_t seg, uint16_t off) {
    std::string s;
    for (uint8_t c; (c = far_read8(seg, (uint16_t)(off + s.size()))) != 0;) s += (char)c;
    return s;
}

// Fills a segment with a byte that is not NUL, so a read past the intended
// end of a fixture shows up as a wrong result.
inline void poison(uint16_t seg, uint8_t value = 0xEE) {
    for (uint32_t i = 0; i < 0x10000; ++i) far_write8(seg, (uint16_t)i, value);
}
