/* Where console/exec.S finds its share of ConsoleState. Plain #defines, so
   .S files can include it; console/state.cpp checks them. */
#ifndef CONSOLE_LAYOUT_H
#define CONSOLE_LAYOUT_H

#define CN_EXEC_SLOT   0  /* offset of the SS:SP pair the pending EXEC reloads */

#endif
