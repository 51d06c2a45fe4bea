// The JSON object reader of orvlink_json.h: a strict recursive-descent parser with a depth
// bound, so no line from another board can overflow the stack.
#include "federation/orvlink_json.h"

#include "core/text.h"
#include "core/utf8.h"

namespace {

// Turns one line of text into a LinkMessage whose members are then read by name. ParseLinkMessage
// runs a Reader over the line; its methods share the position i and move it past what they accept.
// Object and Value call each other for nested values, counting the depth, and a syntax error is
// passed up until ParseLinkMessage empties the message. Only the outermost object stores members;
// what is nested inside is checked and kept as source text.
constexpr int kMaxDepth = 32;

struct Reader {
    std::string_view s;
    size_t i = 0;

    void Blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    // Skips blanks even when c isn't there, which does no harm between tokens and lets callers
    // probe for an optional comma or bracket.
    bool Eat(char c) {
        Blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool Hex4(uint32_t& v) {
        // All four digits must be present. A failure further on leaves i moved, so a caller that
        // wants to carry on must restore it.
        if (i + 4 > s.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    bool String(std::string& out) {
        Blanks();
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        out.clear();
        while (i < s.size()) {
            // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and fail the control
            // character test below.
            const unsigned char c = static_cast<unsigned char>(s[i++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out.push_back(static_cast<char>(c));
                continue;
            }
            if (i >= s.size()) return false;
            const char e = s[i++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    uint32_t v = 0;
                    if (!Hex4(v)) return false;
                    if (v >= 0xD800 && v <= 0xDBFF && i + 6 <= s.size() && s[i] == '\\' &&
                        s[i + 1] == 'u') {
                        const size_t back = i;
                        i += 2;
                        uint32_t low = 0;
                        if (Hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            // The second escape was no low half: going back lets the loop read it
                            // as a character of its own, while the first becomes the replacement
                            // one.
                            i = back;
                        }
                    }
                    // A lone surrogate has no character: it stands as the replacement one.
                    if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD;
                    AppendUtf8(out, static_cast<char32_t>(v));
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    bool Digits() {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // At least one digit is required, which is what refuses "1." and "1e".
        return i > from;
    }
    bool Number() {
        if (i < s.size() && s[i] == '-') ++i;
        // A leading zero stands alone. In "012" the reader stops after the 0, and the caller then
        // fails on the 1 where it wants a comma or a closing bracket.
        if (i < s.size() && s[i] == '0') {
            ++i;
        } else if (!Digits()) {
            return false;
        }
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!Digits()) return false;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            if (!Digits()) return false;
        }
        return true;
    }
    bool Word(std::string_view w) {
        if (s.substr(i, w.size()) != w) return false;
        i += w.size();
        return true;
    }
    // Any value; a string's decoded text goes to text when asked for.
    bool Value(int depth, LinkMessage::Value* value) {
        // Each array or object entered adds one to the depth, so deep nesting ends as a parse
        // failure.
        if (depth > kMaxDepth) return false;
        Blanks();
        if (i >= s.size()) return false;
        // Taken after the blanks, so the kept text starts at the value itself: the member in {"a":
        // [1, 2]} is kept as "[1, 2]".
        const size_t from = i;
        const char c = s[i];
        bool ok = false;
        if (c == '"') {
            std::string text;
            if (!String(text)) return false;
            if (value) {
                value->isString = true;
                value->text = std::move(text);
            }
            return true;
        }
        if (c == '{') {
            ok = Object(depth + 1, nullptr);
        } else if (c == '[') {
            // The bracket must be passed before the test for an empty array.
            ++i;
            ok = true;
            if (!Eat(']')) {
                do {
                    if (!Value(depth + 1, nullptr)) return false;
                } while (Eat(','));
                ok = Eat(']');
            }
        } else if (c == 't') {
            ok = Word("true");
        } else if (c == 'f') {
            ok = Word("false");
        } else if (c == 'n') {
            ok = Word("null");
        } else {
            ok = Number();
        }
        if (ok && value) {
            value->isString = false;
            value->text = std::string(s.substr(from, i - from));
        }
        return ok;
    }
    bool Object(int depth, LinkMessage* out) {
        if (depth > kMaxDepth || !Eat('{')) return false;
        if (Eat('}')) return true;
        // A comma must be followed by another key, so a trailing comma as in {"a":1,} is refused.
        do {
            std::string key;
            if (!String(key) || !Eat(':')) return false;
            LinkMessage::Value v;
            if (!Value(depth, out ? &v : nullptr)) return false;
            if (out) out->members[key] = std::move(v);
        } while (Eat(','));
        return Eat('}');
    }
};

}  // namespace

bool ParseLinkMessage(std::string_view line, LinkMessage& out) {
    // Cleared first, so a message used again keeps nothing from an earlier line.
    out.members.clear();
    Reader r{line};
    if (!r.Object(0, &out)) {
        out.members.clear();
        return false;
    }
    r.Blanks();
    // Anything but blanks after the closing brace makes the whole line invalid, even though the
    // object itself was read.
    if (r.i != line.size()) {
        out.members.clear();
        return false;
    }
    return true;
}

std::string LinkMessage::Text(const std::string& key) const {
    auto it = members.find(key);
    // A missing member and an empty string look the same to the caller.
    return it == members.end() ? std::string() : it->second.text;
}

int64_t LinkMessage::Int(const std::string& key) const {
    auto it = members.find(key);
    // A number sent in quotes counts as text and gives 0, so "n":"5" is not 5.
    if (it == members.end() || it->second.isString) return 0;
    const std::string& t = it->second.text;
    // Values that aren't strings also include true, null, arrays and objects; the first character
    // tells a number from them.
    if (t.empty() || !(t[0] == '-' || (t[0] >= '0' && t[0] <= '9'))) return 0;
    return LeadingInteger(t);
}
