#include "console/screen.h"

#include "console/dos.h"

// The screen's code is one section, so the jumps between its routines are
// short ones.
#define SCREEN [[gnu::section(".text.screen")]]

// A fixed text's address goes straight into DX: a 16-bit move and a near
// call, shorter than g++'s 32-bit argument and call.
#define PRINT_FIXED(field)                                                                   \
    asm volatile("movw %0, %%dx\n\t" DISPLAY_DX ::"i"(console_state.msg.field.c) \
                 : INT_CLOBBERS, "eax", "ecx", "edx")

// A text whose address g++ brings into DX itself, where it often is.
ASM_INLINE static void print(uint16_t text) {
    uint16_t ax;
    asm volatile(DISPLAY_DX : "=a"(ax), "+d"(text)::INT_CLOBBERS, "ecx");
}

// A text whose address came in AX, the first argument: XCHG moves it,
// shorter than g++'s copy of all of EAX.
ASM_INLINE static void print_from_ax(uint16_t text) {
    asm volatile("xchgw %%ax, %%dx\n\t" DISPLAY_DX : "+a"(text)::INT_CLOBBERS, "ecx", "edx");
}

// Through INT 16h, so whatever keyboard handler is in the vector table sees
// the read; a key typed earlier answers at once.
SCREEN [[gnu::noinline]] uint8_t wait_key() {
    while (!bios_key_waiting()) {
    }
    return (uint8_t)bios_read_key();
}

// Out of line: a prompt or a report ends in a jump to it.
SCREEN [[gnu::noinline]] void wait_enter() {
    while (wait_key() != '\r') {
    }
}

// The three labels follow each other in the table, the two swap disk labels
// being of one length, so a prompt's label is one multiply away.
static_assert(offsetof(Messages, label_swap2) - offsetof(Messages, label_swap1) == sizeof(Messages::label_swap1) &&
              offsetof(Messages, label_program) - offsetof(Messages, label_swap1) == 2 * sizeof(Messages::label_swap1));

// A drive without a change line (a 360 KB drive, QEMU's) tells DOS no disk
// was changed, and DOS takes a disk put in within two seconds of the
// drive's last access for the one it had: it would write the old disk's FAT
// and directory onto the new one. So the drive is left alone until 37
// ticks after the prompt was shown.
constexpr uint8_t kDiskChangeTicks = 37;

SCREEN void prompt_disk(DiskPrompt which) {
    uint16_t shown = bios_tick_low();
    // The label's address waits on the stack over the prefix's display:
    // cheaper than a register g++ would save.
    uint16_t label, ax;
    asm volatile("movb %[n], %%ah\n\tmulb %%ah\n\taddw %[l], %%ax\n\tpushw %%ax\n\t"
                 "movw %[p], %%dx\n\t" DISPLAY_DX "\n\tpopw %%dx"
                 : "=a"(ax), "=d"(label)
                 : "0"(which), [n] "i"(sizeof(Messages::label_swap1)), [l] "i"(console_state.msg.label_swap1.c),
                   [p] "i"(console_state.msg.insert_prefix.c)
                 : INT_CLOBBERS, "ecx");
    print(label);
    PRINT_FIXED(insert_suffix);
    wait_enter();
    bios_wait_ticks(shown, kDiskChangeTicks);
}

extern "C" SCREEN void report_and_wait_text(const char* text) {
    print_from_ax(NEAR(text));
    PRINT_FIXED(press_enter_return);
    wait_enter();
}

// A Break key that was the key, or came before it, is taken here, where the
// launcher's own INT 23h ignores it: held on, it would reach the shell.
SCREEN void fatal_stop() {
    PRINT_FIXED(fatal);
    wait_key();
    dos_take_break();
    dos_terminate(0);
}

// The whole 80x25 window cleared grey on black (10h/06h), the cursor at the
// top left of page 0 (10h/02h), then `text`. The text waits on the stack
// over the two calls, and so does BX, which int.S gives back as the BIOS
// left it: both cheaper than the registers g++ would save for them.
extern "C" SCREEN void show_standby_text(const char* text) {
    uint16_t ax;
    asm volatile("pushw %%ax\n\tpushw %%bx\n\t"
                 "movw $0x0700, %%bx\n\txorw %%cx, %%cx\n\tmovw $0x184F, %%dx\n\t" AX_IS(0x0600) INT10 "\n\t"
                 "xorw %%bx, %%bx\n\txorw %%dx, %%dx\n\t" AX_IS(0x0200) INT10 "\n\t"
                 "popw %%bx\n\tpopw %%dx\n\t" DISPLAY_DX
                 : "=a"(ax)
                 : "0"(text)
                 : INT_CLOBBERS, "ecx", "edx");
    PRINT_FIXED(standby);
}
