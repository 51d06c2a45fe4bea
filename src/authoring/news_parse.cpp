// The RSS and Atom scanner: not an XML parser, but a tag search by name that never fails on
// malformed markup (a missing end tag ends the scan, a missing ">" drops the rest of a text).
#include <array>
#include <cstdint>

#include "authoring/news_feed.h"
#include "core/text.h"
#include "core/utf8.h"

namespace {

// Pulls stories out of feed text by searching for tag names, without building a tree.
// ParseFeedItems cuts the text into item or entry blocks; for each block ElementText finds a
// field, and StripTags, DecodeEntities and ShortFeedDate reduce it to plain text. Searches run on
// a lower-cased copy while the text is cut from the original at the same offsets, so lower-casing
// must not change the length. An empty string means "nothing found" throughout, which lets callers
// try the next name or keep the text as written.
struct EntityName {
    const char* name;
    const char* text;
};
constexpr std::array<EntityName, 15> kEntityNames = {{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
    {"pound", "\xC2\xA3"},
    {"euro", "\xE2\x82\xAC"},
    {"hellip", "..."},
    {"mdash", "-"},
    {"ndash", "-"},
    {"lsquo", "'"},
    {"rsquo", "'"},
    {"ldquo", "\""},
    {"rdquo", "\""},
}};

// Covers bases 10 and 16 only; DigitValue relies on this check having passed.
bool IsDigitOf(char c, int base) {
    if (c >= '0' && c <= '9') return true;
    if (base != 16) return false;
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The text a numeric reference stands for; empty when it is no character.
std::string NumberedCharacter(std::string_view digits, int base) {
    int64_t code = 0;
    for (char c : digits) {
        if (!IsDigitOf(c, base)) break;
        code = code * base + DigitValue(c);
        // Checked after each digit, so a long run of digits can't overflow the number. The limit
        // is the highest Unicode code point.
        if (code > 0x10FFFF) return {};
    }
    // Zero also covers a reference without digits, such as "&#x;". The range D800 to DFFF holds
    // surrogates, which are not characters and have no valid UTF-8 form.
    if (code <= 0 || (code >= 0xD800 && code <= 0xDFFF)) return {};
    // Curly quotes, dashes and the no-break space become the same plain characters that
    // kEntityNames gives for their named forms.
    switch (code) {
        case 0x2018:
        case 0x2019:
            return "'";
        case 0x201C:
        case 0x201D:
            return "\"";
        case 0x2013:
        case 0x2014:
            return "-";
        case 0xA0:
            return " ";
        default:
            break;
    }
    std::string out;
    AppendUtf8(out, static_cast<char32_t>(code));
    return out;
}

// The name comes without "&" and ";" and already in lower case, so testing for 'x' also covers
// "&#X41;". The size check keeps name[1] in range for a bare "#".
std::string EntityText(const std::string& name) {
    if (name.size() > 1 && name[0] == '#') {
        if (name[1] == 'x') return NumberedCharacter(std::string_view(name).substr(2), 16);
        return NumberedCharacter(std::string_view(name).substr(1), 10);
    }
    for (const EntityName& e : kEntityNames)
        if (name == e.name) return e.text;
    return {};
}

bool EndsElementName(char c) {
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
}

// Searches again from the place of the last cut, since the text after it has moved up to there.
void EraseAll(std::string& text, std::string_view what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            const size_t semi = text.find(';', i + 1);
            // Limits a name to ten characters, so a stray "&" far from any ";" is not taken for a
            // reference.
            if (semi != std::string_view::npos && semi - i <= 11) {
                const std::string found = EntityText(LowerAscii(text.substr(i + 1, semi - i - 1)));
                if (!found.empty()) {
                    out += found;
                    i = semi;
                    continue;
                }
            }
        }
        // An "&" that starts no known reference is copied alone and the scan goes on right after
        // it. In "AT&T &amp; Co" the first "&" reaches the ";" with the name "t &amp", which is
        // unknown; the real reference is then still decoded, giving "AT&T & Co".
        out += text[i];
    }
    return out;
}

// Works in two passes: the first turns each tag and line break into a space, the second joins runs
// of spaces. "<p>One</p><p>Two</p>" becomes " One  Two " and then "One Two", so words in
// neighbouring elements don't run together.
std::string StripTags(std::string_view text) {
    std::string spaced;
    spaced.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') {
            const size_t close = text.find('>', i + 1);
            if (close == std::string_view::npos) break;
            spaced += ' ';
            i = close;
        } else {
            spaced += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
        }
    }
    std::string out;
    out.reserve(spaced.size());
    for (char c : spaced)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string ElementText(std::string_view block, std::string_view name) {
    const std::string lower = LowerAscii(block);
    const std::string open = "<" + LowerAscii(name);
    size_t at = 0;
    while (true) {
        at = lower.find(open, at);
        if (at == std::string::npos) return {};
        const size_t after = at + open.size();
        // The name must end here, or a search for "content" would stop at "<content:encoded>". A
        // longer name is passed over and the search goes on.
        if (after < lower.size() && EndsElementName(lower[after])) break;
        ++at;
    }
    const size_t gt = block.find('>', at);
    // A tag closed in itself, such as "<title/>", has no text, and looking for its end tag could
    // run into a later element.
    if (gt == std::string_view::npos || block[gt - 1] == '/') return {};
    const size_t end = lower.find("</" + LowerAscii(name), gt + 1);
    if (end == std::string::npos) return {};
    std::string content(block.substr(gt + 1, end - gt - 1));
    if (content.find("<![CDATA[") == std::string::npos) return DecodeEntities(content);
    // CDATA text is returned without decoding, as its references belong to the content;
    // ParseFeedItems decodes them later.
    EraseAll(content, "<![CDATA[");
    EraseAll(content, "]]>");
    return content;
}

std::string ShortFeedDate(std::string_view text) {
    std::string t = TrimSpaces(text);
    if (t.empty()) return {};
    // A "-" after four characters marks an ISO 8601 date; anything else is read as RFC 822.
    if (t.size() < 5 || t[4] != '-') {
        const size_t comma = t.find(',');
        if (comma != std::string::npos) t = TrimSpaces(std::string_view(t).substr(comma + 1));
        std::vector<std::string> fields;
        for (size_t i = 0; i < t.size();) {
            const size_t space = t.find(' ', i);
            const size_t end = space == std::string::npos ? t.size() : space;
            if (end > i) fields.push_back(t.substr(i, end - i));
            i = end + 1;
        }
        auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
        // "Tue, 10 Jun 2003 04:00:00 GMT" loses its weekday at the comma and splits into 10, Jun,
        // 2003, 04:00:00 and GMT; fields 0, 1 and 3 give "10 Jun 04:00". Missing fields count as
        // empty. The time is shown as the feed wrote it, with no zone conversion.
        return TrimSpaces(field(0) + " " + field(1) + " " + FirstChars(field(3), 5));
    }
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "%yyyy-%mm-%ddT%hh:%ii": digits where the pattern has them, its signs where it has them.
    static const char kPattern[] = "dddd-dd-ddTdd:dd";
    bool matches = t.size() >= 16;
    for (size_t i = 0; matches && i < 16; ++i)
        matches = kPattern[i] == 'd' ? t[i] >= '0' && t[i] <= '9' : t[i] == kPattern[i];
    const int month = matches ? (t[5] - '0') * 10 + (t[6] - '0') : 0;
    // A date without a time, such as "2024-03-05", or with a month outside 1 to 12 falls back to
    // its first ten characters.
    if (!matches || month < 1 || month > 12) return FirstChars(t, 10);
    return t.substr(8, 2) + " " + kMonths[month - 1] + " " + t.substr(11, 5);
}

std::vector<NewsItem> ParseFeedItems(std::string_view body, std::string& channelTitle) {
    std::vector<NewsItem> items;
    channelTitle.clear();
    const std::string lower = LowerAscii(body);
    const bool atom =
        lower.find("<entry") != std::string::npos && lower.find("<item") == std::string::npos;
    const std::string name = atom ? "entry" : "item";
    const std::string open = "<" + name, close = "</" + name + ">";
    size_t start = lower.find(open);
    if (start == std::string::npos) return items;
    // Control characters, raw or written as references, never reach a page, a description or
    // the inserter's files: they go once the markup is gone.
    channelTitle =
        StripControlChars(StripTags(DecodeEntities(ElementText(body.substr(0, start), "title"))));
    auto firstOf = [](std::string_view block, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            std::string text = ElementText(block, n);
            if (!text.empty()) return text;
        }
        return std::string();
    };
    while (start != std::string::npos) {
        const size_t end = lower.find(close, start);
        if (end == std::string::npos) break;
        const std::string_view block = body.substr(start, end - start);
        NewsItem item;
        item.title = StripControlChars(StripTags(DecodeEntities(ElementText(block, "title"))));
        item.date = StripControlChars(
            ShortFeedDate(firstOf(block, {"pubDate", "updated", "published", "dc:date"})));
        // Markup may be plain or escaped, so tags are stripped both before and after decoding.
        // "&lt;p&gt;Tom &amp;amp; Jo&lt;/p&gt;" leaves ElementText as "<p>Tom &amp; Jo</p>", loses
        // its tags, and decodes to "Tom & Jo".
        item.body = StripControlChars(StripTags(DecodeEntities(
            StripTags(firstOf(block, {"description", "summary", "content:encoded", "content"})))));
        // A story needs a title or a body; a date alone is not enough.
        if (!item.title.empty() || !item.body.empty()) items.push_back(std::move(item));
        start = lower.find(open, end);
    }
    return items;
}
