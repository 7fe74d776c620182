#pragma once
#include <stdint.h>

// Paragraphs kept from the PSP on: (L + DOS_RESIZE_EXTRA) / 16 + 1, L being
// the offset of the last resident byte counted from 0400h.
uint16_t resident_paragraphs();
