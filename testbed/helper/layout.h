/* Numbers shared by TBHELP's asm entries and its C++ (plain #defines, so the
   .S files can include it). */
#pragma once

/* Private INT 21h function: AH = FBh, AL = operation, BX:CX = signature.
   The resident copy answers CX = TBH_REPLY_CX and BX = its segment. */
#define TBH_SIG_BX 0x5442
#define TBH_SIG_CX 0x4850
#define TBH_REPLY_CX 0x4F4B

/* In the 1 KB stack area in front of the code: the helper's own stack for
   its C++, and below it the scratch area that DOS2 mode leaves SS:SP in. */
#define TBH_STACK_TOP 0x3FC
#define TBH_SCRATCH_TOP 0x100

/* What the asm does once a C++ handler returns. */
#define ACT_JUMP 0  /* on to the previous INT 21h handler with the registers */
#define ACT_IRET 1  /* back to the caller with the registers */
#define ACT_DOS2 2  /* back to h_dos2_target with every register garbage */
#define ACT_CRIT 3  /* INT 24h on the caller's stack, then crit_after */
#define ACT_BREAK 4 /* INT 23h on the caller's stack, then break_after */
#define ACT_RETF_CF 5 /* far return with the carry set (an INT 23h abort) */
#define ACT_REQUEST 6 /* INT 16h AX=3344h on the caller's stack, then request_after */
#define ACT_CRITBREAK 7 /* INT 23h over a frame of the INT 24h handler's own, then break_after */

/* CLOBBER's garbage: the upper halves of EAX EBX ECX EDX ESI EDI EBP are
   TBH_CLOB_HI + 0 .. 6, FS and GS the two segments. */
#define TBH_CLOB_HI 0xBAD0
#define TBH_CLOB_FS 0xBAD7
#define TBH_CLOB_GS 0xBAD8
