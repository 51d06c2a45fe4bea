// Reading and writing Internet message headers and bodies.
#include "services/mail_format.h"

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "platform/crypto.h"

namespace {

// Windows-1252's characters for 0x80..0x9F (0 where it has none: the byte's own code).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The order of the steps matters: break tags become line feeds while they can still be found, then
// the remaining tags are dropped, and entities are decoded last. Text written as "&lt;b&gt;"
// therefore survives as "<b>" instead of being removed as a tag. A "<" that is never closed drops
// everything after it.
std::string HtmlToText(std::string text) {
    auto replaceAll = [](std::string& s, const std::string& from, const std::string& to) {
        // The search resumes behind the inserted text, so a replacement is never scanned again:
        // "&amp;amp;" becomes "&amp;" and stays so.
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
            s.replace(p, from.size(), to);
    };
    replaceAll(text, "<br>", "\n");
    replaceAll(text, "<br/>", "\n");
    replaceAll(text, "</p>", "\n\n");
    std::string kept;
    bool inTag = false;
    for (char c : text) {
        // Testing "<" before the copy and ">" after it leaves both brackets out of the result.
        if (c == '<') inTag = true;
        if (!inTag) kept += c;
        if (c == '>') inTag = false;
    }
    replaceAll(kept, "&lt;", "<");
    replaceAll(kept, "&gt;", ">");
    replaceAll(kept, "&nbsp;", " ");
    // This must stay the last replacement: done earlier, "&amp;lt;" would turn into "&lt;" and
    // then into "<", though it stands for the literal text "&lt;".
    replaceAll(kept, "&amp;", "&");
    return kept;
}

}  // namespace

std::string WithoutCr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Returns valid UTF-8 whatever comes in. Text ends at the first NUL, good sequences are copied
// whole, and a bad one costs one U+FFFD for its first byte, after which reading goes on at the
// next byte. For example E2 82 41 gives two U+FFFD and then "A".
std::string Utf8TextOf(std::string_view bytes) {
    const size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so they
        // get length 0 like a stray continuation byte.
        int len = b >= 0xC2 && b <= 0xDF   ? 2
                  : b >= 0xE0 && b <= 0xEF ? 3
                  : b >= 0xF0 && b <= 0xF4 ? 4
                                           : 0;
        bool ok = len > 0 && i + len <= bytes.size();
        char32_t cp = len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; ok && k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The bit pattern alone is not enough: overlong forms, surrogates and values past U+10FFFF
        // are refused here. ED A0 80, for instance, computes to U+D800 and is rejected.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Returns the headers as UTF-8 with bare LF line ends. Without a blank line the whole input counts
// as headers.
std::string SplitHeaderBlock(std::string_view raw) {
    const size_t blank = raw.find("\r\n\r\n");
    if (blank == std::string_view::npos) return WithoutCr(Utf8TextOf(raw));
    // The cut also takes the CR LF that ended the last header, so its LF is put back.
    return WithoutCr(Utf8TextOf(raw.substr(0, blank))) + "\n";
}

// The first header of that name wins, compared without regard to case. A missing header and an
// empty one both give an empty string.
std::string HeaderValue(const std::string& headers, const std::string& name) {
    // With the colon included, a search for "To" cannot match "Topic:".
    const std::string want = LowerAscii(name) + ":";
    std::string value;
    bool found = false;
    for (std::string line : SplitLines(headers)) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        // Once the header is found, lines starting with a space or tab are its folded continuation
        // and are joined with one space; the first other line ends the value.
        if (found) {
            if (line.empty() || (line[0] != ' ' && line[0] != '\t')) break;
            value += " " + TrimSpaces(line);
            continue;
        }
        if (line.size() >= want.size() && LowerAscii(line.substr(0, want.size())) == want) {
            value = TrimSpaces(line.substr(want.size()));
            found = true;
        }
    }
    return value;
}

// Malformed escapes are not an error: an "=" that starts neither a line break nor two hex digits
// is copied as it stands, as is one at the very end.
std::string QuotedPrintableDecode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=' || i + 1 >= in.size()) {
            out += c;
            continue;
        }
        if (in[i + 1] == '\r') {
            // A soft line break vanishes. The loop's own ++i adds one more step, so "=" CR LF
            // advances by three in total.
            i += (i + 2 < in.size() && in[i + 2] == '\n') ? 2 : 1;
        } else if (in[i + 1] == '\n') {
            i += 1;
        } else if (i + 2 < in.size() && HexDigitValue(in[i + 1]) >= 0 &&
                   HexDigitValue(in[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(in[i + 1]) * 16 + HexDigitValue(in[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The names for UTF-8 and ASCII, and an empty charset, go through the UTF-8 check; every other
// name is read as Windows-1252. There byte 80 becomes U+20AC, while E9 has no table entry and
// becomes U+00E9.
std::string BytesToText(std::string_view bytes, const std::string& charset) {
    if (bytes.empty()) return {};
    const std::string cs = LowerAscii(charset);
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "us-ascii") return Utf8TextOf(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

// Maps the URL-safe alphabet to the standard one first, so either form is accepted. The result is
// that of Base64Decode, and callers here clear their output when it is false.
bool Base64Body(std::string_view text, std::string& out) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    return Base64Decode(standard, out);
}

// Decodes words of the form =?charset?encoding?text?= and copies what stands between them. An
// incomplete word is copied unchanged with all that follows.
std::string DecodeHeaderWords(const std::string& text) {
    std::string out;
    size_t pos = 0;
    bool afterWord = false;
    for (;;) {
        const size_t start = text.find("=?", pos);
        if (start == std::string::npos) {
            out.append(text, pos);
            return out;
        }
        // A missing delimiter passes npos down the chain, so the single test on end covers all
        // three searches.
        const size_t q1 = text.find('?', start + 2);
        const size_t q2 = q1 == std::string::npos ? q1 : text.find('?', q1 + 1);
        // The search starts behind q2 because Q text may begin with "=". In "=?UTF-8?Q?=41?=" q2
        // is 9, and a search from there would stop at once instead of at 13.
        const size_t end = q2 == std::string::npos ? q2 : text.find("?=", q2 + 1);
        if (end == std::string::npos) {
            out.append(text, pos);
            return out;
        }
        const std::string gap = text.substr(pos, start - pos);
        // Spaces that only separate two encoded words are not part of the text and are dropped.
        // afterWord can stay set, since from the first word on pos stands directly behind a word.
        if (!(afterWord && gap.find_first_not_of(' ') == std::string::npos)) out += gap;
        const std::string charset = text.substr(start + 2, q1 - start - 2);
        const std::string encoding = UpperAscii(text.substr(q1 + 1, q2 - q1 - 1));
        std::string encoded = text.substr(q2 + 1, end - q2 - 1);
        std::string bytes;
        if (encoding == "B") {
            if (!Base64Body(encoded, bytes)) bytes.clear();
        } else {
            // Done before the decoding, so that an underscore written as "=5F" is kept as one.
            for (char& c : encoded)
                if (c == '_') c = ' ';
            bytes = QuotedPrintableDecode(encoded);
        }
        out += BytesToText(bytes, charset);
        pos = end + 2;
        afterWord = true;
    }
}

// Looks through the fields after the first ";" and returns the first whose name matches without
// regard to case, or an empty string.
std::string HeaderParameter(const std::string& value, const std::string& name) {
    const std::string want = LowerAscii(name);
    size_t pos = value.find(';');
    while (pos != std::string::npos) {
        const size_t next = value.find(';', pos + 1);
        const std::string field = TrimSpaces(
            value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
        // Advanced before the continue statements below; otherwise a field that does not match
        // would be read forever.
        pos = next;
        const size_t eq = field.find('=');
        if (eq == std::string::npos) continue;
        if (LowerAscii(TrimSpaces(field.substr(0, eq))) != want) continue;
        std::string v = TrimSpaces(field.substr(eq + 1));
        if (!v.empty() && v[0] == '"') v = v.size() >= 2 ? v.substr(1, v.size() - 2) : "";
        return v;
    }
    return {};
}

// Joins the lines of format=flowed text: a line ending in a space runs on into the next. "one "
// and "two" give "one two", or "onetwo" with delsp, where that space is only a marker.
std::string UnflowText(const std::string& text, bool delsp) {
    std::string out;
    const auto lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // The stuffed space goes first, so the tests below see the line as it was meant; a line of
        // one space counts as empty and keeps its line break.
        if (!line.empty() && line[0] == ' ') line.erase(0, 1);
        const bool last = i + 1 == lines.size();
        // The signature mark "-- " ends in a space but must remain a line of its own.
        if (line.empty() || line.back() != ' ' || line == "-- ") {
            out += line;
            if (!last) out += '\n';
        } else {
            if (delsp) line.pop_back();
            out += line;
        }
    }
    return out;
}

// Returns the first readable text of a message, calling itself for the parts of a multipart. An
// empty result means that no text was found, which makes the caller's loop try the next part.
std::string MessageBodyText(std::string_view raw, int depth) {
    const size_t blank = raw.find("\r\n\r\n");
    if (blank == std::string_view::npos) return {};
    const std::string headers = WithoutCr(Utf8TextOf(raw.substr(0, blank)));
    std::string type = HeaderValue(headers, "Content-Type");
    if (type.empty()) type = "text/plain";
    const std::string lowType = LowerAscii(type);
    const std::string encoding = LowerAscii(HeaderValue(headers, "Content-Transfer-Encoding"));
    const std::string charset = HeaderParameter(type, "charset");
    const std::string_view body = raw.substr(blank + 4);
    // With a first call at depth 0, a multipart at depth 4 is no longer opened; it falls through
    // to the text check and yields nothing.
    if (lowType.rfind("multipart/", 0) == 0 && depth < 4) {
        const std::string boundary = "--" + HeaderParameter(type, "boundary");
        size_t at = body.find(boundary);
        while (at != std::string_view::npos) {
            const size_t after = at + boundary.size();
            if (body.substr(after, 2) == "--") return {};
            const size_t lf = body.find('\n', after);
            if (lf == std::string_view::npos) return {};
            const size_t partStart = lf + 1;
            const size_t partEnd = body.find("\r\n" + boundary, partStart);
            if (partEnd == std::string_view::npos) return {};
            // The CR LF before the delimiter stays in the part, so one whose headers are followed
            // directly by the delimiter still has its blank line.
            std::string text =
                MessageBodyText(body.substr(partStart, partEnd + 2 - partStart), depth + 1);
            if (!text.empty()) return text;
            at = partEnd + 2;
        }
        return {};
    }
    if (lowType.rfind("text/", 0) != 0) return {};
    const bool html = lowType.rfind("text/html", 0) == 0;
    // HTML is converted only when it is the whole message; inside a multipart it is passed over in
    // favour of a later plain part.
    if (html && depth >= 1) return {};
    std::string decoded;
    if (encoding == "base64") {
        if (!Base64Body(body, decoded)) decoded.clear();
    } else if (encoding == "quoted-printable") {
        decoded = QuotedPrintableDecode(body);
    } else {
        decoded = std::string(body);
    }
    // The transfer encoding had to be undone first, because the charset describes the decoded
    // bytes.
    std::string text = WithoutCr(BytesToText(decoded, charset));
    if (LowerAscii(HeaderParameter(type, "format")) == "flowed")
        text = UnflowText(text, LowerAscii(HeaderParameter(type, "delsp")) == "yes");
    if (html) text = HtmlToText(text);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Exactly one LF ends the text, and even an empty body gives "\n", which keeps it distinct
    // from the empty "no text" result.
    return text + "\n";
}

// With prefix "m", "<m42@host>" gives 42. Zero stands for an id that does not fit; the part from
// "@" on is dropped without being compared.
int64_t MessageNumberFromId(const std::string& id, const std::string& prefix) {
    std::string t = TrimSpaces(id);
    if (!t.empty() && t[0] == '<') t.erase(0, 1);
    const size_t at = t.find('@');
    if (at != std::string::npos) t = t.substr(0, at);
    if (!prefix.empty()) {
        if (t.rfind(prefix, 0) != 0) return 0;
        t = t.substr(prefix.size());
    }
    // Eighteen digits always fit in 64 bits, so stoll cannot overflow or throw here.
    if (t.empty() || t.size() > 18 || t.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(t);
}

// One byte above 126 puts the entire text into a single Base64 word; other text is returned
// unchanged. The cast matters where char is signed, as such bytes would compare as negative.
std::string EncodeHeaderWord(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 126) return "=?UTF-8?B?" + Base64Encode(text) + "?=";
    return text;
}

// CR and LF become spaces too, so the text cannot begin a new header line. Bytes of UTF-8
// characters are left alone thanks to the unsigned comparison.
std::string HeaderSafeText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return out;
}

// "A/B c" becomes "AB_c". Different names can end up the same, and a name with nothing usable
// becomes "user".
std::string LocalPartFromName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') {
            out += '_';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '.' || c == '-' || c == '_') {
            out += c;
        }
    }
    return out.empty() ? "user" : out;
}

std::string MailFromAddress(const std::string& name) {
    return EncodeHeaderWord(name) + " <" + LocalPartFromName(name) + "@" + BoardSettings.hostname +
           ">";
}

// Takes local seconds and prints them with their distance from UTC. Both branches must produce the
// same format.
std::string MailDate(int64_t stored) {
    static constexpr const char* kDays = "SunMonTueWedThuFriSat";
    static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int64_t offset = stored - LocalToUtcSeconds(stored);
    const char sign = offset >= 0 ? '+' : '-';
    if (offset < 0) offset = -offset;
    // Rounded to the nearest minute: an offset of -12600 seconds gives sign "-" and 210 minutes,
    // printed as "-0330".
    const int64_t minutes = (offset + 30) / 60;
    const LocalTime t = SplitLocalSeconds(stored);
    // The quick path writes fixed digit counts, so a year beyond four digits or an offset of 100
    // hours or more has to go through snprintf.
    if (t.year < 0 || t.year > 9999 || minutes >= 100 * 60) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3s, %d %.3s %04d %02d:%02d:%02d %c%02lld%02lld",
                      kDays + 3 * t.weekday, t.day, kMonths + 3 * (t.month - 1), t.year, t.hour,
                      t.minute, t.second, sign, static_cast<long long>(minutes / 60),
                      static_cast<long long>(minutes % 60));
        return buf;
    }
    // The same text written by hand: an overview of a large group writes one a message.
    char buf[32];
    // The longest text here is 31 characters, and no terminator is needed because the string is
    // built from the pointer range.
    char* p = buf;
    auto two = [&p](int64_t n) {
        *p++ = static_cast<char>('0' + n / 10);
        *p++ = static_cast<char>('0' + n % 10);
    };
    p = std::copy_n(kDays + 3 * t.weekday, 3, p);
    *p++ = ',';
    *p++ = ' ';
    // A day below 10 gets one digit, as "%d" prints it above.
    if (t.day >= 10) *p++ = static_cast<char>('0' + t.day / 10);
    *p++ = static_cast<char>('0' + t.day % 10);
    *p++ = ' ';
    p = std::copy_n(kMonths + 3 * (t.month - 1), 3, p);
    *p++ = ' ';
    two(t.year / 100);
    two(t.year % 100);
    *p++ = ' ';
    two(t.hour);
    *p++ = ':';
    two(t.minute);
    *p++ = ':';
    two(t.second);
    *p++ = ' ';
    *p++ = sign;
    two(minutes / 60);
    two(minutes % 60);
    return std::string(buf, p);
}
