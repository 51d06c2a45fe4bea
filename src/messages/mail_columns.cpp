// Fitting outside text into the mail screens' columns.
#include "messages/mail_columns.h"

#include "accounts/columns.h"
#include "messages/safe_text.h"

std::string FlatText(std::string_view text) {
    const std::string safe = SafeTerminalText(text);
    std::string out;
    out.reserve(safe.size());
    for (size_t i = 0; i < safe.size(); ++i) {
        const char c = safe[i];
        if (c == '\x1b') {
            // Only colour sequences survive SafeTerminalText; a column has no use for them.
            while (i < safe.size() && safe[i] != 'm') ++i;
            continue;
        }
        out += (c == '\t' || c == '\n') ? ' ' : c;
    }
    return out;
}

std::string ColumnText(std::string_view text, size_t width) {
    return LeftAligned(FlatText(text), static_cast<int64_t>(width));
}
