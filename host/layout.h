/* Where the asm finds its share of HostState: the caller's stack and the
   screen calls around a run (service/entry.S, host/screen.S). Plain
   #defines, so .S files can include it; host/state.cpp checks them. */
#ifndef HOST_LAYOUT_H
#define HOST_LAYOUT_H

#define HS_CALLER_ESP     0   /* ESP, then SS: one LSS loads both */
#define HS_CALLER_SS      4
#define HS_SCREEN_SERVICE 6   /* FarPointer to the host's ScreenService */
#define HS_THUNK_SP       10  /* the private stack while ScreenService runs */
#define HS_QUERY_REPLY    12  /* byte, then HS_REDRAW: one load takes both */
#define HS_REDRAW         13  /* byte */

/* The host's ScreenService requests (AX): the query (AL 23h, AH the run
   request's 33h left over), the switch (CL the mode) and the redraw (CL
   the query's reply). */
#define SCREEN_QUERY  0x3323
#define SCREEN_SWITCH 0x0306
#define SCREEN_REDRAW 0x000C

#endif
