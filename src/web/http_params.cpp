// Query, form and cookie readers and the JSON string literal of the web side.
#include "web/http_params.h"

#include "core/text.h"
#include "web/web_server.h"

// Walks the text byte by byte, so a UTF-8 letter of two bytes comes out as two escapes. A zero
// byte is escaped even when kept holds one.
std::string PercentEncode(std::string_view text, std::string_view kept) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a byte of 128 or more in a signed char would make c >> 4 a negative index
    // into kHex.
    for (unsigned char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') ||
                          (c != 0 && kept.find(static_cast<char>(c)) != std::string_view::npos);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half goes first: byte 47 is 2 * 16 + 15, so "/" becomes %2F.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // A digit past the end counts as -1, like a non-digit, so "ab%4" stops at the "%" and
            // gives "ab".
            int hi = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) break;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Only the value is decoded; the name is compared as sent. With "a=1&B=x+y" and the name b, the
// second part matches and gives "x y".
std::string QueryParam(std::string_view text, std::string_view name) {
    const std::string wanted = LowerAscii(name);
    size_t start = 0;
    for (;;) {
        size_t end = text.find('&', start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        // Without an "=" the whole part is the name, and a match gives an empty value at once.
        size_t eq = part.find('=');
        std::string_view partName = part.substr(0, eq);
        if (LowerAscii(partName) == wanted)
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(part.substr(eq + 1));
        if (end == std::string_view::npos) return "";
        start = end + 1;
    }
}

std::string FormField(const HttpConnection& http, std::string_view name) {
    std::string_view body = HttpBody(http);
    size_t zero = body.find('\0');
    if (zero != std::string_view::npos) body = body.substr(0, zero);
    return body.empty() ? std::string() : QueryParam(body, name);
}

std::string CookieValue(std::string_view header, std::string_view name) {
    size_t start = 0;
    for (;;) {
        size_t end = header.find(';', start);
        const std::string part =
            TrimSpaces(header.substr(start, end == std::string_view::npos ? end : end - start));
        size_t eq = part.find('=');
        // A part without "=" never matches. The split is at the first "=", so "k=a=b" gives "a=b",
        // and the value is handed back undecoded.
        if (eq != std::string::npos && std::string_view(part).substr(0, eq) == name)
            return part.substr(eq + 1);
        if (end == std::string_view::npos) return "";
        start = end + 1;
    }
}

std::string JsonString(std::string_view text) {
    return QuoteJson(text);
}
