/* Where the asm finds its share of ConsoleState: the start-up vectors
   (swaprun/breaks.S chains to their INT 23h and INT 24h), the utility's
   EXEC slot and parameters (launcher/entry.S, console/exec.S), the
   launcher's PSP (swaprun/breaks.S), the pending EXEC's slot
   (console/exec.S). Plain #defines, so .S files can include it;
   console/state.cpp checks them. */
#ifndef CONSOLE_LAYOUT_H
#define CONSOLE_LAYOUT_H

#define CN_STARTUP_VECTORS 0    /* VectorSnapshot, 768 bytes */
#define CN_UTILITY_SLOT    768  /* ExecSlot: SS, then SP */
#define CN_EXEC_PARAMS     772  /* ExecParams, 14 bytes */
#define CN_OWN_PSP         786
#define CN_EXEC_SLOT       788  /* near address of the ExecSlot the pending EXEC reloads */

#endif
