// Word wrapping of message bodies and long texts to a screen width, counted in code points.
#include <vector>

#include "core/text.h"
#include "core/utf8.h"

// Wraps each paragraph by itself, filling a line word by word and writing it out when the next
// word no longer fits. Runs of spaces shrink to one and leading spaces vanish, while empty
// paragraphs keep their break. A width below 1 counts as 1, so that cutting long words always
// moves forward.
std::string WrapText(std::string_view text, int width, std::string_view lineBreak) {
    const size_t w = width < 1 ? 1 : static_cast<size_t>(width);
    std::u32string all = DecodeUtf8(text);
    // CR LF counts as LF; a lone CR stays part of its word.
    std::u32string s;
    s.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == U'\r' && i + 1 < all.size() && all[i + 1] == U'\n') continue;
        s += all[i];
    }
    std::u32string out;
    const std::u32string br = DecodeUtf8(lineBreak);
    size_t start = 0;
    while (true) {
        size_t end = s.find(U'\n', start);
        bool last = end == std::u32string::npos;
        std::u32string_view para(s.data() + start, (last ? s.size() : end) - start);
        std::u32string line;
        size_t pos = 0;
        while (pos <= para.size()) {
            size_t sp = para.find(U' ', pos);
            if (sp == std::u32string_view::npos) sp = para.size();
            std::u32string_view word = para.substr(pos, sp - pos);
            pos = sp + 1;
            if (word.empty()) continue;
            // A word wider than the line is cut into full pieces, after the line in progress is
            // written out. With width 4, "abcdefgh" gives "abcd" and leaves "efgh" as the new
            // line, so an exact multiple adds no empty line.
            while (word.size() > w) {
                if (!line.empty()) {
                    out += line;
                    out += br;
                    line.clear();
                }
                out += word.substr(0, w);
                out += br;
                word.remove_prefix(w);
            }
            if (line.empty()) {
                line = word;
            } else if (line.size() + 1 + word.size() <= w) {
                line += U' ';
                line += word;
            } else {
                out += line;
                out += br;
                line = word;
            }
        }
        out += line;
        if (last) break;
        out += br;
        start = end + 1;
    }
    return ToUtf8(out);
}
