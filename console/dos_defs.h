/* DOS's and the BIOS's structures and numbers that the launcher reads or
   writes directly, named once. Plain #defines, so .S files can include it
   too. */
#ifndef CONSOLE_DOS_DEFS_H
#define CONSOLE_DOS_DEFS_H

/* The program segment prefix */
#define PSP_ENVIRONMENT 0x2C  /* word: the environment's segment */
#define PSP_DOS_STACK   0x2E  /* SS:SP of the process's last INT 21h call */
#define PSP_FCB1        0x5C
#define PSP_FCB2        0x6C
#define PSP_TAIL        0x80  /* length byte, then the text, ended by CR */

/* The swappable data area whose address 21h/5D06h gives */
#define SDA_CURRENT_PSP 0x10

/* The BIOS data area */
#define BDA_SEGMENT 0x40
#define BDA_TICKS   0x6C  /* the tick count's low word, about 18.2 a second */

/* Interrupt vectors */
#define VEC_KEYBOARD 0x16
#define VEC_DOS      0x21
#define VEC_BREAK    0x23  /* Ctrl-Break */
#define VEC_CRITICAL 0x24  /* critical error */

/* INT 24h: AH's bit for an allowed Fail (DOS 3.1 and later), AL's answers */
#define CRIT_ALLOWS_FAIL 0x08
#define CRIT_IGNORE      0
#define CRIT_RETRY       1
#define CRIT_ABORT       2
#define CRIT_FAIL        3

/* Create File and Open File (AH), and Open File's access byte in AL:
   access in bits 0-2, bit 3 reserved, sharing in bits 4-6, no inherit in
   bit 7 */
#define DOS_CREATE        0x3C
#define DOS_OPEN          0x3D
#define OPEN_READ_WRITE   0x02
#define OPEN_SHARING_BITS 0x70
#define OPEN_DENY_NONE    0x40

/* 21h/58h, AX: the allocation strategy and the UMB link (DOS 5 and later) */
#define MEM_GET_STRATEGY 0x5800
#define MEM_SET_STRATEGY 0x5801
#define MEM_GET_LINK     0x5802
#define MEM_SET_LINK     0x5803

/* 21h/4Ch, AH: terminate with the return code in AL */
#define DOS_TERMINATE 0x4C

/* Conventional memory ends at 640 KB: a block from here on is one DOS put
   into an upper memory block. */
#define UPPER_MEMORY 0xA000

#endif
