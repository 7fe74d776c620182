/* Where the asm finds its share of LauncherState: the start-up vectors
   (swaprun/breaks.S chains to their INT 23h and INT 24h), the utility's
   EXEC slot and parameters (launcher/entry.S). Plain #defines, so .S
   files can include it; launcher/state.cpp checks them. */
#ifndef LAUNCHER_LAYOUT_H
#define LAUNCHER_LAYOUT_H

#define LN_STARTUP_VECTORS 0    /* VectorSnapshot, 768 bytes */
#define LN_LAUNCHER_SS     768
#define LN_LAUNCHER_SP     770
#define LN_EXEC_PARAMS     772  /* ExecParams, 14 bytes */
#define LN_OWN_PSP         786

#endif
