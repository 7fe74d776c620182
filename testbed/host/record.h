/* What the host keeps across its INT 16h call: the registers it loads and
   the ones it gets back, and what its ScreenService saw. The whole record
   lies between rec_start and rec_end, which the image check leaves out.
   Included by host.S and by host.cpp, which checks the offsets. */
#ifndef HOST_RECORD_H
#define HOST_RECORD_H

#define R_EAX   0
#define R_EBX   4
#define R_ECX   8
#define R_EDX   12
#define R_ESI   16
#define R_EDI   20
#define R_EBP   24
#define R_DS    28
#define R_ES    30
#define R_FS    32
#define R_GS    34
#define R_FLAGS 36
#define R_SS    38
#define R_SP    40
#define R_ESPHI 42  /* the upper half of ESP */
#define R_SIZE  44

/* One ScreenService call: AX, CX, SS, SP (at entry, pointing at the far
   return address), DS, nesting depth. */
#define C_AX    0
#define C_CX    2
#define C_SS    4
#define C_SP    6
#define C_DS    8
#define C_DEPTH 10
#define C_SIZE  12
#define C_MAX   16

#endif
