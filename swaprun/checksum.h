// Fletcher-32 over the little-endian 16-bit words of whole paragraphs.
// The running value is sum2 << 16 | sum1, so a part's check grows piece by
// piece from 0. Each sum is a residue modulo FFFFh kept in 16 bits, where
// FFFFh may stand for 0; both sides of a comparison come from here, so the
// form never differs. The swap files never carry the check.
#pragma once
#include <stdint.h>

uint32_t checksum_add(uint32_t sum, uint16_t seg, uint16_t paras);
