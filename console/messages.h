// The fixed texts. Each is held with the '$' that Display String stops at.
// Text that lines share is held once and shown as a piece of its own: a disk
// prompt is prefix, label, suffix; a standby line is its start, then the
// common end. Each piece costs a call, so only long shared runs are split.
#pragma once

#define MESSAGE_TABLE(X)                                                         \
    X(insert_prefix, "Please insert disk labeled ")                              \
    X(label_swap1, "QRLSWAP1")                                                   \
    X(label_swap2, "QRLSWAP2")                                                   \
    X(label_program, "CORVISTAPRG")                                              \
    X(insert_suffix, " in drive A:\r\nPress [ENTER] when disk is inserted\r\n")  \
    X(running, "Running Corvista II {tm}.")                                     \
    X(returning, "Returning to Quorel")                                          \
    X(standby, "....Please standby\r\n")                                         \
    X(fatal, "\r\nFatal error has occurred. Press any key!\r\n")                \
    X(error_writing, "\r\nError writing SWAP file!")                            \
    X(press_enter_return, "\r\nPress [ENTER] to return to Quorel\r\n")          \
    X(error_running, "\r\nError running Corvista!")

// A text held without the NUL a string literal brings: Display String stops
// at the '$'.
template <unsigned N>
struct Text {
    char c[N];
    constexpr Text(const char (&s)[N + 1]) : c{} {
        for (unsigned i = 0; i < N; ++i) c[i] = s[i];
    }
    constexpr operator const char*() const { return c; }
};

struct Messages {
#define MESSAGE_FIELD(key, text) Text<sizeof(text "$") - 1> key;
    MESSAGE_TABLE(MESSAGE_FIELD)
#undef MESSAGE_FIELD
};

#define MESSAGE_INIT(key, text) .key = text "$",
