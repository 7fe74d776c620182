// The fixed texts. Each is held with the '$' that Display String stops at.
#pragma once

#define MESSAGE_TABLE(X)                                                         \
    X(insert_swap1, "Please insert disk labeled QRLSWAP1 in drive A:\r\n")       \
    X(insert_swap2, "Please insert disk labeled QRLSWAP2 in drive A:\r\n")       \
    X(insert_program, "Please insert disk labeled CORVISTAPRG in drive A:\r\n")  \
    X(press_enter_inserted, "Press [ENTER] when disk is inserted\r\n")          \
    X(running, "Running Corvista II {tm}.....Please standby\r\n")               \
    X(returning, "Returning to Quorel....Please standby\r\n")                   \
    X(fatal, "\r\nFatal error has occurred. Press any key!\r\n")                \
    X(error_writing, "\r\nError writing SWAP file!")                            \
    X(press_enter_return, "\r\nPress [ENTER] to return to Quorel\r\n")          \
    X(error_running, "\r\nError running Corvista!")

struct Messages {
#define MESSAGE_FIELD(key, text) char key[sizeof(text "$")];
    MESSAGE_TABLE(MESSAGE_FIELD)
#undef MESSAGE_FIELD
};

#define MESSAGE_INIT(key, text) .key = text "$",
