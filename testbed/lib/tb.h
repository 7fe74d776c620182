// Small runtime for the test-bed programs: text output to a DOS handle,
// numbers in hex and decimal, the environment, files and the command tail.
#pragma once
#include <stdint.h>

#include "console/dos.h"
#include "console/far.h"

extern "C" uint16_t tb_psp;

// Output goes to a handle: 1 (standard output) unless tb_out is changed.
extern uint16_t tb_out;
void tb_write(const void* data, uint16_t n);
void tb_puts(const char* s);  // no newline added
void tb_hex(uint32_t v, uint8_t digits);
void tb_dec(uint32_t v);
void tb_nl();
void tb_hexbytes(uint16_t seg, uint16_t off, uint16_t n);  // "41 42 0D"

uint16_t tb_strlen(const char* s);
bool tb_streq(const char* a, const char* b);
bool tb_startswith(const char* s, const char* prefix);
// Parses hex (with or without 0x / trailing h); stops at the first non-digit.
uint32_t tb_parse_hex(const char* s);
uint32_t tb_parse_dec(const char* s);

// Environment of this program. Copies the value of NAME (case-sensitive,
// exact) into buf; false when absent.
bool tb_getenv(const char* name, char* buf, uint16_t size);
uint16_t tb_env_segment();

// The command tail as a NUL-terminated string (leading blank kept).
const char* tb_tail();

// Opens (creating when needed) a log file for appending and makes it tb_out.
bool tb_log_open(const char* path);
void tb_log_close();

// Whole-file helpers.
bool tb_file_put(const char* path, const void* data, uint16_t n);
int32_t tb_file_size(const char* path);

// "ALLOC=00ss UMB=ll": the allocation strategy (21h/5800h) and the UMB
// link (5802h), FF for one DOS refused; text holds at least 18 bytes.
void tb_memory_mode_text(char* text);
// "ss:l" (hex): links (l = 1) or unlinks (0) the UMBs with 21h/5803h, then
// sets the strategy ss with 5801h (the link first, as LOADHIGH does);
// false when DOS refused either.
bool tb_set_memory_mode(const char* setting);

// The BIOS tick count refined by the timer chip's counter: in its clocks,
// 1,193,182 a second (65,536 a tick), modulo 2^32. For the period-PC
// bench; it reads the 8254 back, which QEMU's timer does.
uint32_t tb_clock();

// Raw DOS calls used by several test programs.
bool tb_exec(const char* path, uint16_t env, const uint8_t* tail, uint16_t* exit_code);
