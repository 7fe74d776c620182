/*
 * Defines the single ResidentState record and checks at compile time that its front part lies
 * where the asm looks for it. Moving or resizing a field before own_psp stops the build until
 * resident_layout.h agrees.
 */
#include "launcher/resident.h"

#define AT(field, where) static_assert(offsetof(ResidentState, field) == where)
AT(prev_int16, RS_PREV_INT16);
AT(prev_int21, RS_PREV_INT21);
AT(launcher_ss, RS_LAUNCHER_SS);
AT(launcher_sp, RS_LAUNCHER_SP);
AT(guest_ss, RS_GUEST_SS);
AT(guest_sp, RS_GUEST_SP);
AT(exec_slot, RS_EXEC_SLOT);
AT(exec_failed, RS_EXEC_FAILED);
AT(busy, RS_BUSY);
AT(caller_stack.off, RS_CALLER_SP);
AT(caller_stack.seg, RS_CALLER_SS);
AT(regs.eax, RS_REG_EAX);
AT(regs.ebx, RS_REG_EBX);
AT(regs.ecx, RS_REG_ECX);
AT(regs.edx, RS_REG_EDX);
AT(regs.esi, RS_REG_ESI);
AT(regs.edi, RS_REG_EDI);
AT(regs.ebp, RS_REG_EBP);
AT(regs.ds, RS_REG_DS);
AT(regs.es, RS_REG_ES);
AT(regs.fs, RS_REG_FS);
AT(regs.gs, RS_REG_GS);
AT(filter_esp, RS_FILTER_ESP);
AT(filter_ss, RS_FILTER_SS);
AT(screen_service, RS_SCREEN_SERVICE);
AT(redraw_ax, RS_REDRAW_AX);
AT(redraw_cl, RS_REDRAW_CL);
AT(thunk_esp, RS_THUNK_ESP);
AT(exec, RS_EXEC_PARAMS);
AT(candidate, RS_CANDIDATE);
// Pins the end of the shared part: candidate starts at 94 and takes 104 bytes, so own_psp must sit
// at 198.
AT(own_psp, RS_ASM_SIZE);
#undef AT

// swaprun/breaks.S chains to the start-up handlers through this symbol.
[[gnu::used]] static void export_startup_vectors() {
    // Emits directives only, no instructions; the function is there to give the asm its offsetof
    // operand, and nothing needs to call it.
    asm(".globl startup_vectors\n\t.set startup_vectors, resident+%c0" ::"i"(offsetof(ResidentState, startup_vectors)));
}

// Fields not listed start as zero. The strings fill their arrays exactly, NUL included:
// hd_swap_name is 21 characters in 22 bytes.
constinit ResidentState resident = {
    .candidate = "QRLUTL.EXE",
    .utility_name = "QRLUTL.EXE",
    .path_prefix = "PATH=",
    .hd_swap_name = "\\3D\\3DSYS\\SWAP___.VKT",
    .floppy_swap1 = "A:\\SWAP1___.VKT",
    .floppy_swap2 = "A:\\SWAP2___.VKT",
    .guest_dir = "\\3D",
    .guest_name = "C3.VKT",
    .empty_tail = {0x00, 0x0D},
    .data_pattern = "DEF_DATA.3D",
    .config_pattern = "3DCONFIG.3DS",
    .msg = {MESSAGE_TABLE(MESSAGE_INIT)},
};
