// Page JSON: members in a fixed order, written without spaces; strings through JsonString.
#include "web/page_json.h"

#include <array>
#include <cstdio>

#include "core/page_number.h"
#include "core/utf8.h"
#include "platform/crypto.h"
#include "teletext/charsets.h"
#include "teletext/editor_link.h"
#include "teletext/page_store.h"
#include "teletext/row_decode.h"
#include "teletext/tti_file.h"
#include "web/http_params.h"

namespace {

std::string Utf8Of(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

// The mask keeps 24 bits, so there are exactly six digits; with the "#" and the closing zero they
// fill the eight bytes of buf.
std::string HexColour(uint32_t rgb) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return buf;
}

// The write function returns each item as finished JSON text, quotes included, since nothing is
// quoted here. An empty list gives "[]".
template <typename List, typename Write>
std::string JsonArray(const List& list, Write write) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : list) {
        if (!first) out += ',';
        first = false;
        out += write(item);
    }
    return out + "]";
}

// Base64 and the editor's link hold only letters, digits and URL punctuation, never a quote,
// a backslash or a control, so they go into the JSON as they are: the general quoting walks
// every code point, and these two are most of the document.
std::string QuotedPlain(const std::string& text) {
    return "\"" + text + "\"";
}

// Always 1,000 seven-bit cells, whatever the record holds.
std::string CellBytes(const TeletextPage& page) {
    // A short record is filled up with spaces and a long one is cut, so the Base64 always has the
    // same length.
    std::string cells(kPageCells, ' ');
    for (size_t i = 0; i < cells.size() && i < page.cells.size(); ++i)
        cells[i] = static_cast<char>(page.cells[i] & 0x7F);
    return cells;
}

}  // namespace

// Unpacks one packed entry: row in bits 0 to 4, column in 5 to 11, mode in 12 to 17, data in 19 to
// 25 and the flag in bit 26; bit 18 is not read. Entry 3801251 is 3 + 5 * 32 + 32 * 4096 + 7 *
// 524288, which gives [3,5,32,7,0].
std::string EnhancementJson(const TeletextPage& page, uint32_t entry) {
    const int row = static_cast<int>(entry & 0x1F);
    const int column = static_cast<int>((entry >> 5) & 0x7F);
    const int mode = static_cast<int>((entry >> 12) & 0x3F);
    const int data = static_cast<int>((entry >> 19) & 0x7F);
    const int flag = static_cast<int>((entry >> 26) & 1);
    std::string value;
    switch (mode) {
        // For these modes the value is the bare data number; every other mode gives a JSON string,
        // so a reader must look at the mode before the value.
        case 32:
        case 33:
        case 34:
        case 35:
        case 43:
        case 44:
        case 46:
            value = std::to_string(data);
            break;
        case 41:
            value = JsonString(
                Utf8Of(NationalCharToUnicode(data, NationalSetIndex(page.language, page.region))));
            break;
        case 45: {
            // Twenty bytes make 40 hex digits. When the page has no such glyph the string stays
            // empty, and the entry still keeps its five members.
            std::array<uint8_t, 20> glyph{};
            std::string hex;
            if (DrcsGlyph(page, data, glyph)) {
                char buf[3];
                for (uint8_t b : glyph) {
                    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(b));
                    hex += buf;
                }
            }
            value = JsonString(hex);
            break;
        }
        case 47:
            value = JsonString(Utf8Of(G2CharToUnicode(data)));
            break;
        default: {
            // The mark goes after its letter, as Unicode combining marks must. Mode 50 asks for
            // mark 50 % 16 = 2; when there is no mark the letter stands alone.
            std::string text = Utf8Of(static_cast<char32_t>(data));
            if (const char32_t mark = DiacriticMark(mode % 16); mark != 0) AppendUtf8(text, mark);
            value = JsonString(text);
        }
    }
    return "[" + std::to_string(row) + "," + std::to_string(column) + "," + std::to_string(mode) +
           "," + value + "," + std::to_string(flag) + "]";
}

std::string PageJsonOf(const TeletextPage& page, int64_t subpageCount) {
    // The set is chosen from language and region exactly as for mode 41 in EnhancementJson, so
    // "g0" and those entries agree on the national characters.
    const int set = NationalSetIndex(page.language, page.region);
    std::string g0;
    for (char32_t c : NationalOptionSets[static_cast<size_t>(set)].chars) AppendUtf8(g0, c);
    std::string out = "{\"page\":" + JsonString(PageNumberText(static_cast<int>(page.page)));
    out += ",\"sub\":" + std::to_string(page.subpage);
    out += ",\"subs\":" + std::to_string(subpageCount);
    out += ",\"cycle\":" + std::to_string(page.cycleSeconds);
    out += ",\"desc\":" + JsonString(page.description);
    // An unused link becomes null instead of being dropped, so the others keep their positions.
    out += ",\"links\":" + JsonArray(page.fastext, [](int64_t link) {
               return link == 0 ? std::string("null")
                                : JsonString(PageNumberText(static_cast<int>(link)));
           });
    out += ",\"edittf\":" + QuotedPlain(OnlineEditorLink(page));
    out += ",\"cells\":" + QuotedPlain(Base64Encode(CellBytes(page)));
    out += ",\"g0\":" + JsonString(g0);
    // These members are left out altogether for a page without the Level 2.5 flag, so a reader
    // must test for them.
    if (page.level25) {
        // JsonArray walks a container, so the 32 colour indexes are laid out in one first.
        std::array<int64_t, 32> entries{};
        for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<int64_t>(i);
        out += ",\"clut\":" + JsonArray(entries, [&](int64_t i) {
                   return JsonString(HexColour(ClutToRgb(page, i)));
               });
        out +=
            ",\"rowbg\":" + JsonArray(page.rowColours, [](int32_t c) { return std::to_string(c); });
        out += ",\"bsub\":" + std::to_string(page.blackBackgroundSubstitution);
        out += ",\"fgr\":" + std::to_string(page.foregroundClutBase);
        out += ",\"bgr\":" + std::to_string(page.backgroundClutBase);
        out += ",\"enh\":" + JsonArray(page.enhancements, [&](uint32_t entry) {
                   return EnhancementJson(page, entry);
               });
        out += ",\"panels\":[" + std::to_string(page.leftPanelColumns) + "," +
               std::to_string(page.rightPanelColumns) + "]";
        out += ",\"screen\":" + std::to_string(page.screenColour);
    }
    return out + "}";
}

std::string PageJson(int64_t subpageCount) {
    return PageJsonOf(SharedPageBuffer, subpageCount);
}

std::string DisplayPageJson(int64_t page, int64_t subpage) {
    // Page numbers are hexadecimal, 0x100 to 0x8FF; anything else is refused before the shared
    // buffer is touched.
    if (page < 0x100 || page > 0x8FF) return "";
    const int64_t count = LoadPageForDisplay(page, subpage, SharedPageBuffer, 10);
    return count > 0 ? PageJson(count) : "";
}

std::string TtiFileJson(const std::string& path, int64_t subpage) {
    // The reader may note response frames of the file's pages; a file shown from a file area
    // must not change how the board's own pages answer.
    const auto framesBefore = ResponseFrames;
    // The reader adds the file's subpages after the board's own, so the old size is both where
    // they start and where to cut back to.
    const size_t before = PageStore.size();
    const int64_t read = ReadTtiFile(path);
    const int64_t n = static_cast<int64_t>(PageStore.size() - before);
    std::string json;
    if (read > 0 && n > 0) {
        // The index counts within the file, from 0. With three subpages, 3 or -1 shows the first.
        if (subpage < 0 || subpage >= n) subpage = 0;
        // A reference into the store: it must be finished with before the resize below removes the
        // record.
        const TeletextPage& rec = PageStore[before + static_cast<size_t>(subpage)];
        TeletextPage& buf = SharedPageBuffer;
        ClearPage(buf, rec.page, rec.subpage);
        // Cells of another size are not copied, which leaves the buffer's size and its cleared
        // contents as they are.
        if (rec.cells.size() == buf.cells.size()) buf.cells = rec.cells;
        buf.description = rec.description;
        buf.cycleSeconds = rec.cycleSeconds;
        buf.fastext.fill(0);
        CopyPageAttributes(rec, buf);
        // The place in the file replaces the subpage number in the record, and the header is
        // written afterwards from the same index and count.
        buf.subpage = subpage;
        WritePageHeader(buf, rec.page, subpage, n);
        json = PageJson(n);
    }
    // Runs whether or not the read succeeded, so subpages added before a failure go too.
    PageStore.resize(before);
    ResponseFrames = framesBefore;
    return json;
}
