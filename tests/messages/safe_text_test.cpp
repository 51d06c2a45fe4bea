// The terminal-safe filter: what of outside text may reach a terminal.
#include "messages/safe_text.h"

#include <gtest/gtest.h>

namespace {
// Only colour sequences, ESC [ up to m, come through. A broken sequence takes with it just the
// bytes read as part of it: ESC [31 before a newline goes while the newline stays, and an ESC ]
// that is not ended loses those two bytes but keeps its text.
TEST(SafeTerminalText, KeepsTextAndColourDropsControlsAndOtherEscapes) {
    struct Case {
        // Strings rather than char pointers, because one input holds a NUL byte that would end a C
        // string early and hide the rest of the row.
        std::string in, out;
    } const cases[] = {
        {"plain text", "plain text"},
        {"two\nlines\tand tab", "two\nlines\tand tab"},
        {"cr\r\nlf", "cr\nlf"},
        {"bell\a back\b nul" + std::string(1, '\0') + "!", "bell back nul!"},
        {"del\x7f.", "del."},
        {"c1 \xc2\x9b"
         "2J \xc2\x85.",
         "c1 2J ."},
        {"\xc3\xa9\xe2\x82\xac ok", "\xc3\xa9\xe2\x82\xac ok"},
        {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},
        {"\x1b[mreset", "\x1b[mreset"},
        {"\x1b[38;5;196mx", "\x1b[38;5;196mx"},
        {"\x1b[2Jclear", "clear"},
        {"\x1b[?25lhide", "hide"},
        {"\x1b[1 mspace", "space"},
        {"\x1b[6n report", " report"},
        {"\x1b]0;title\x07"
         "after",
         "after"},
        {"\x1b]8;;http://x\x1b\\link", "link"},
        {"\x1bPq#0;2;0;0;0\x1b\\dcs", "dcs"},
        {"\x1b_apc\x07.", "."},
        {"\x1b]unended", "unended"},
        {"\x1b"
         "cfull reset",
         "full reset"},
        {"\x1b(Bcharset", "charset"},
        {"\x1b#8fill", "fill"},
        {"\x1b[31\nbroken", "\nbroken"},
        {"\x1b[31\x1b[32mgreen", "\x1b[32mgreen"},
        {"end\x1b", "end"},
        {"end\x1b[", "end"},
        {"bad \xff\xfe utf8", "bad  utf8"},
    };
    // The input is printed on failure to tell which row broke.
    for (const Case& c : cases) EXPECT_EQ(SafeTerminalText(c.in), c.out) << c.in;
}
}  // namespace
