#include "console/screen.h"

#include "console/dos.h"

void clear_screen() {
    bios_scroll_up(0x07, 0x0000, 0x184F);
    bios_set_cursor(0, 0x0000);
}

void print_text(const char* message) { dos_display(message); }

// A fixed text's address goes straight into DX: 16-bit moves and a near call
// are fewer bytes than g++'s 32-bit argument and call.
#define PRINT_FIXED(field)                                                                   \
    asm volatile("movw %0, %%dx\n\t" DISPLAY_DX ::"i"(console_state.msg.field.c) \
                 : INT_CLOBBERS, "eax", "ecx", "edx")

// Through INT 16h, so whatever keyboard handler is in the vector table sees
// the read; a key typed earlier answers at once.
uint8_t wait_key() {
    while (!bios_key_waiting()) {
    }
    return (uint8_t)bios_read_key();
}

void wait_enter() {
    while (wait_key() != '\r') {
    }
}

// The three labels follow each other in the table, the two swap disk labels
// being of one length, so a prompt's label is one multiply away.
static_assert(offsetof(Messages, label_swap2) - offsetof(Messages, label_swap1) == sizeof(Messages::label_swap1) &&
              offsetof(Messages, label_program) - offsetof(Messages, label_swap1) == 2 * sizeof(Messages::label_swap1));

void prompt_disk(DiskPrompt which, SwapMode mode) {
    if (!prompt_applies(which, mode)) return;
    PRINT_FIXED(insert_prefix);
    print_text(console_state.msg.label_swap1 + (uint8_t)which * sizeof(Messages::label_swap1));
    PRINT_FIXED(insert_suffix);
    wait_enter();
}

void report_and_wait(const char* message) {
    print_text(message);
    PRINT_FIXED(press_enter_return);
    wait_enter();
}

void fatal_stop() {
    PRINT_FIXED(fatal);
    wait_key();
    dos_terminate(0);
}

// Out of line: each caller would carry its own copy of the screen clear.
__attribute__((noinline)) void show_standby(const char* message) {
    clear_screen();
    print_text(message);
    PRINT_FIXED(standby);
}
