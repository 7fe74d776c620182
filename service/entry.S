/* INT 16h. Every call goes on to the handler that was there before. */
#include "launcher/resident_layout.h"
    .code16
    .text
    .globl service_entry
service_entry:
    ljmp *%cs:resident+RS_PREV_INT16
