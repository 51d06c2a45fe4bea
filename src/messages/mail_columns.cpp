// Fitting outside text into the mail screens' columns.
#include "messages/mail_columns.h"

#include "core/utf8.h"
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
    std::u32string t = DecodeUtf8(FlatText(text));
    if (t.size() > width) t.resize(width);
    t.append(width - t.size(), U' ');
    return ToUtf8(t);
}
