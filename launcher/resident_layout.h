/* Where the asm entry points find their share of ResidentState, and the two
   stack tops inside the stack area. Included by .S files and by C++, which
   checks every offset against the struct. */
#ifndef RESIDENT_LAYOUT_H
#define RESIDENT_LAYOUT_H

#define RS_PREV_INT16     0   /* FarPointer */
#define RS_PREV_INT21     4   /* FarPointer */
#define RS_LAUNCHER_SS    8
#define RS_LAUNCHER_SP    10
#define RS_GUEST_SS       12
#define RS_GUEST_SP       14
#define RS_EXEC_SLOT      16  /* offset of the SS:SP pair the pending EXEC reloads */
#define RS_EXEC_FAILED    18  /* byte */
#define RS_BUSY           19  /* byte */
#define RS_CALLER_SP      20
#define RS_CALLER_SS      22
#define RS_REGS           24  /* SavedRegisters */
#define RS_REG_EAX        24
#define RS_REG_EBX        28
#define RS_REG_ECX        32
#define RS_REG_EDX        36
#define RS_REG_ESI        40
#define RS_REG_EDI        44
#define RS_REG_EBP        48
#define RS_REG_DS         52
#define RS_REG_ES         54
#define RS_REG_FS         56
#define RS_REG_GS         58
#define RS_FILTER_ESP     60  /* the guest's stack while the filter works */
#define RS_FILTER_SS      64
#define RS_SCREEN_SERVICE 66  /* FarPointer to the host's ScreenService */
#define RS_REDRAW_AX      70
#define RS_REDRAW_CL      72  /* byte; 73 unused */
#define RS_THUNK_ESP      76  /* the private stack while ScreenService runs */
#define RS_EXEC_PARAMS    80  /* ExecParams, 14 bytes */
#define RS_CANDIDATE      94  /* 104 bytes */
#define RS_ASM_SIZE       198

/* The run sequence's private stack, and below it the file filter's. */
#define PRIVATE_STACK_TOP 0x3E8
#define FILTER_STACK_TOP  0x180

#endif
