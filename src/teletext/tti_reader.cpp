// ReadTtiFile: the line codes of a .tti file into page-store records and response frames.
#include "core/text.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

// Hex digits at the start of an already trimmed text; 0 when there are none.
int64_t LeadingHex(std::string_view text) {
    int64_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            break;
        }
        // Once v is above 2^56 no further digit is taken, so the largest result is 2^60 + 15 and v
        // * 16 + d stays inside int64_t however long the text is.
        if (v > (int64_t{1} << 56)) break;
        v = v * 16 + d;
    }
    return v;
}

// The trim comes first because LeadingHex stops at a space: " 1F0" would give 0 without it and
// gives 0x1F0 with it.
int64_t HexField(std::string_view text) {
    return LeadingHex(TrimSpaces(text));
}

// The comma-separated field n (from 0) of a value; empty when there are fewer.
std::string Field(std::string_view value, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t comma = value.find(',', start);
        // For "199,3,10" and n = 1 the loop leaves start at 4 and the result is "3". Running out
        // of commas before field n ends the search here.
        if (comma == std::string_view::npos) return "";
        start = comma + 1;
    }
    const size_t end = value.find(',', start);
    // The last field has no comma after it; npos as the length then takes the rest of the text.
    return std::string(value.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

// Decodes the text of one OL line into cells. The column counts cells, not bytes, since an ESC
// pair fills one cell from two bytes. Cells past the end of the text keep what they held.
void ReadOlRow(TeletextPage& page, int64_t row, std::string_view bytes) {
    size_t i = 0;
    for (int64_t column = 0; column < kPageColumns && i < bytes.size(); ++column) {
        const unsigned char b = static_cast<unsigned char>(bytes[i++]);
        int code;
        if (b == 0x1B && i < bytes.size()) {
            // ESC and a letter stand for a control code: "A" (0x41) becomes 0x01, the reverse of
            // the 0x40 that AppendTtiRowLine adds. An ESC with nothing after it is stored as code
            // 0x1B.
            code = (static_cast<unsigned char>(bytes[i++]) & 0x7F) ^ 0x40;
        } else if (b & 0x80) {
            // The other spelling of a control code, with the top bit set: 0x81 becomes 0x01.
            code = b & 0x7F;
        } else if (b == '\r') {
            // A bare CR ends the row, so code 0x0D has to come as ESC "M" or as 0x8D.
            break;
        } else {
            code = b;
        }
        SetCell(page, row, column, code);
    }
}

// Appends one record per accepted PN line and returns how many; 0 can also mean the file couldn't
// be read. Records that are already in the store are not removed.
int64_t ReadTtiFile(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    std::string description;
    int64_t cycle = 8;
    int64_t current = -1;  // index into the store
    int64_t lastNumber = -1;
    const size_t firstAdded = PageStore.size();
    int64_t count = 0;
    size_t pos = 0;
    // A last line without LF ends at the file size, and pos then moves one past it and stops the
    // loop.
    while (pos <= bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() <= 2 || line[2] != ',') continue;
        const std::string code = UpperAscii(line.substr(0, 2));
        std::string value = line.substr(3);
        // Row text keeps its bytes as they are; the other values are cut at the first NUL.
        if (code != "OL") {
            const size_t nul = value.find('\0');
            if (nul != std::string::npos) value.resize(nul);
        }
        if (code == "DE") {
            description = value;
            continue;
        }
        if (code == "CT") {
            cycle = LeadingInteger(Field(value, 0));
            if (cycle < 1) cycle = 8;
            // A CT line sets the time for the subpages that follow it and also for the one already
            // open.
            if (current >= 0) PageStore[static_cast<size_t>(current)].cycleSeconds = cycle;
            continue;
        }
        if (code == "PN") {
            const int64_t number = LeadingHex(TrimSpaces(value).substr(0, 3));
            // Text without leading hex digits gives 0 and fails the range test, as does "1Z0",
            // which reads as 1.
            if (TrimSpaces(value).size() < 3 || number < 0x100 || number > 0x8FF) continue;
            // The subpage comes from what the store already has for the page, so the last two
            // digits of "10002" play no part.
            const int64_t subpage = CountSubpages(number);
            PageStore.emplace_back();
            TeletextPage& rec = PageStore.back();
            ClearPage(rec, number, subpage);
            rec.description = description;
            rec.cycleSeconds = cycle;
            rec.sourceFile = path;
            current = static_cast<int64_t>(PageStore.size()) - 1;
            lastNumber = number;
            ++count;
            continue;
        }
        if (code == "RF" || code == "RA" || code == "RD") {
            if (lastNumber < 0) continue;
            // Response frames are kept by page number, so all subpages of a page add to the same
            // one.
            ResponseFrame& frame = ResponseFrames[lastNumber];
            if (code == "RF") {
                ResponseFrameField f;
                f.row = LeadingInteger(Field(value, 0));
                f.column = LeadingInteger(Field(value, 1));
                f.length = LeadingInteger(Field(value, 2));
                if (f.length < 1 || f.length > 400) f.length = 40;
                f.label = TrimSpaces(Field(value, 3));
                frame.fields.push_back(f);
            } else if (code == "RA") {
                frame.action = TrimSpaces(value);
            } else {
                frame.destination = HexField(value);
            }
            continue;
        }
        if (current < 0) continue;
        TeletextPage& rec = PageStore[static_cast<size_t>(current)];
        if (code == "OL") {
            const size_t comma = value.find(',');
            const int64_t row = LeadingInteger(value.substr(0, comma));
            if (row >= 0 && row <= 24 && comma != std::string::npos) {
                // The split is at the first comma; later ones belong to the row's text.
                ReadOlRow(rec, row, std::string_view(value).substr(comma + 1));
            } else if (row >= 26 && row <= 28) {
                // The whole line is kept undecoded, and AppendSubpage can write it back as it
                // stood.
                rec.keptLines.push_back(line);
            }
        } else if (code == "PF") {
            rec.pageFunction = LeadingInteger(Field(value, 0));
        } else if (code == "PS") {
            const int64_t w = HexField(value);
            // The three language bits are stored in reverse order: 0x8200 gives language 1 and
            // 0x8080 gives 4, matching TtiStatusWord.
            rec.language = ((w >> 9) & 1) + 2 * ((w >> 8) & 1) + 4 * ((w >> 7) & 1);
        } else if (code == "RE") {
            rec.region = LeadingInteger(value);
        } else if (code == "FL") {
            for (size_t k = 0; k < 6; ++k) {
                const int64_t link = HexField(Field(value, k));
                // 0 means no link. The writer puts 8FF for that, which is in range but ends in FF
                // and so reads back as 0; a missing field also gives 0.
                rec.fastext[k] = (link < 0x100 || link > 0x8FF || (link & 0xFF) == 0xFF) ? 0 : link;
            }
        } else if (code == "AC") {
            rec.accessLevel = LeadingInteger(value);
        } else if (code == "RT") {
            const int64_t index = LeadingInteger(Field(value, 0));
            const int64_t number = HexField(Field(value, 1));
            if (index >= 0 && index <= 9 && number >= 0x100 && number <= 0x8FF)
                rec.links[static_cast<size_t>(index)] = number;
        }
    }
    // Kept lines are applied after the whole file is read, when every row of the subpage is in
    // place wherever its OL lines stood.
    for (size_t i = firstAdded; i < PageStore.size(); ++i)
        if (!PageStore[i].keptLines.empty()) ApplyKeptLines(PageStore[i]);
    return count;
}
