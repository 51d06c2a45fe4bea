// JSON string quoting and members for the system's own JSON lines and pages, and HTML escaping.
// Both walk the text as code points, so invalid UTF-8 never reaches a page or a JSON line.
#include <cstdio>

#include "core/text.h"
#include "core/utf8.h"

std::string QuoteJson(std::string_view text) {
    std::string out = "\"";
    char32_t prev = 0;
    for (char32_t c : DecodeUtf8(text)) {
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'/':
                // "</" would let a JSON text inside an HTML script element end it.
                out += prev == U'<' ? "\\/" : "/";
                break;
            default:
                if (c < 32) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    AppendUtf8(out, c);
                }
        }
        prev = c;
    }
    out += '"';
    return out;
}

std::string JsonTextMember(std::string_view key, std::string_view text) {
    std::string out = "\"";
    out += key;
    out += "\":";
    out += QuoteJson(text);
    return out;
}

std::string JsonNumberMember(std::string_view key, int64_t n) {
    std::string out = "\"";
    out += key;
    out += "\":";
    out += std::to_string(n);
    return out;
}

void AppendHtmlEscape(std::string& out, std::string_view text) {
    // Plain ASCII (most names and descriptions) is valid as it is: no decoding.
    bool ascii = true;
    for (char ch : text) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    const auto escape = [&out](char32_t c) {
        switch (c) {
            case U'&':
                out += "&amp;";
                break;
            case U'<':
                out += "&lt;";
                break;
            case U'>':
                out += "&gt;";
                break;
            case U'"':
                out += "&quot;";
                break;
            // Escaped too, so a text is safe inside a single-quoted attribute.
            case U'\'':
                out += "&#39;";
                break;
            default:
                AppendUtf8(out, c);
        }
    };
    if (ascii) {
        size_t plain = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char ch = text[i];
            if (ch != '&' && ch != '<' && ch != '>' && ch != '"' && ch != '\'') continue;
            out.append(text.substr(plain, i - plain));
            escape(static_cast<char32_t>(ch));
            plain = i + 1;
        }
        out.append(text.substr(plain));
        return;
    }
    for (char32_t c : DecodeUtf8(text)) escape(c);
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtmlEscape(out, text);
    return out;
}
