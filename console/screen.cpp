#include "console/screen.h"

#include "console/dos.h"

void clear_screen() {
    bios_scroll_up(0x07, 0x0000, 0x184F);
    bios_set_cursor(0, 0x0000);
}

void print_text(const char* message) { dos_display(message); }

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

// The three first lines follow each other in the table, the two swap disk
// lines being of one length.
static_assert(offsetof(Messages, insert_swap2) == sizeof(Messages::insert_swap1) &&
              offsetof(Messages, insert_program) == 2 * sizeof(Messages::insert_swap1));

void prompt_disk(DiskPrompt which, SwapMode mode) {
    if (!prompt_applies(which, mode)) return;
    print_text(console_state.msg.insert_swap1 + (uint8_t)which * sizeof(Messages::insert_swap1));
    print_text(console_state.msg.press_enter_inserted);
    wait_enter();
}

void report_and_wait(const char* message) {
    print_text(message);
    print_text(console_state.msg.press_enter_return);
    wait_enter();
}

void fatal_stop() {
    print_text(console_state.msg.fatal);
    wait_key();
    dos_terminate(0);
}

void show_standby(const char* message) {
    clear_screen();
    print_text(message);
}
