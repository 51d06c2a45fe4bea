// The name cleaner of link_names.h, built from the filters that chat from linked boards uses.
#include "federation/link_names.h"

#include "core/text.h"
#include "messages/safe_text.h"

std::string CleanLinkName(std::string_view name) {
    const std::string safe = SafeTerminalText(name);
    // What SafeTerminalText leaves of escapes is only ESC "[" digits and ";" ended by "m".
    std::string out;
    out.reserve(safe.size());
    for (size_t i = 0; i < safe.size(); ++i) {
        if (safe[i] != '\x1b') {
            out.push_back(safe[i]);
            continue;
        }
        const size_t end = safe.find('m', i);
        if (end == std::string::npos) break;
        i = end;
    }
    return StripControlChars(out);
}
