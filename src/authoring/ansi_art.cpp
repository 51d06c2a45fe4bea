// The .ans writer and reader of the drawing screen, and the SAUCE record behind the SUB byte.
#include "authoring/ansi_art.h"

#include <cstdio>

#include "core/settings.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "terminal/charset.h"
#include "terminal/colour.h"

namespace {

// The record's fixed length; the field offsets in EncodeAnsiArt all lie within it.
constexpr size_t kSauceSize = 128;

// Whether the cell may be left out at the end of a row or picture. The foreground doesn't matter
// on a space, but a background does: a space on attribute 0x1F is a blue cell and has to be
// written.
bool IsBlank(const ArtCanvas& canvas, int index) {
    return canvas.characters[index] == 32 && canvas.attributes[index] < 16;
}

// Puts the text into the record at the offset, one CP437 byte a character, cut to the width
// (the record is already spaces, so a shorter text ends in spaces).
void PutSauceText(std::string& record, size_t offset, size_t width, std::string_view text) {
    // Counts bytes written, which equals characters here, so the cut never splits one. A character
    // that CP437 lacks becomes "?".
    size_t at = 0;
    for (char32_t c : DecodeUtf8(text)) {
        if (at >= width) break;
        uint8_t byte = '?';
        if (c < 128)
            byte = static_cast<uint8_t>(c);
        else if (!UnicodeToCp437(c, byte))
            byte = '?';
        record[offset + at++] = static_cast<char>(byte);
    }
}

// Lowest byte first: 300 in two bytes is 0x2C, 0x01. Higher bytes that don't fit are dropped.
void PutLittleEndian(std::string& record, size_t offset, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        record[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The ";"-separated decimal parameters of a sequence (an empty or non-numeric one reads 0);
// past the first 16 they are dropped, which no sequence the reader acts on needs.
struct Parameters {
    int values[16] = {};
    int count = 0;
};
// "0;1;;33" gives 0, 1, 0, 33. An empty text still gives one parameter of 0, which is why a bare
// ESC "[m" resets the colours in DecodeAnsiArt.
Parameters SequenceParameters(std::string_view text) {
    Parameters out;
    size_t at = 0;
    while (true) {
        const size_t semi = text.find(';', at);
        const std::string_view part =
            text.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
        int value = 0;
        bool numeric = !part.empty();
        for (char c : part)
            if (c < '0' || c > '9') numeric = false;
        // Digits are no longer added once the value is above 100000, so it ends at 1000009 at most
        // and a long run of digits can't overflow the int.
        if (numeric)
            for (char c : part) value = value > 100000 ? value : value * 10 + (c - '0');
        if (out.count < 16) out.values[out.count++] = value;
        if (semi == std::string_view::npos) break;
        at = semi + 1;
    }
    return out;
}

}  // namespace

void ClearArtCanvas(ArtCanvas& canvas) {
    canvas.characters.assign(kArtCells, 32);
    canvas.attributes.assign(kArtCells, 7);
}

// ANSI and CGA order swap the red and blue bits: ANSI 1 (red) is CGA 4, and ANSI 4 (blue) is CGA
// 1.
int AnsiToDosColour(int ansi) {
    return CgaToAnsi[ansi & 7];
}

// The leading 0 clears a bold left by the attribute before, as no separate code turns it off.
// Attribute 0x1E, yellow on blue, gives ESC "[0;1;33;44m". Bit 7 is ignored.
std::string DosAttributeSgr(int attribute) {
    std::string s = "\x1b[0;";
    if (attribute & 8) s += "1;";
    s += std::to_string(30 + CgaToAnsi[attribute & 7]) + ";" +
         std::to_string(40 + CgaToAnsi[(attribute >> 4) & 7]) + "m";
    return s;
}

std::string EncodeAnsiArt(const ArtCanvas& canvas, std::string_view title, std::string_view author,
                          std::string_view group, std::string_view date) {
    // Rows below the last cell that isn't blank are left out: a last such cell at index 2 *
    // kArtColumns + 5 gives 3 rows. An empty canvas still counts as one.
    int rows = 1;
    for (int i = kArtCells - 1; i >= 0; --i)
        if (!IsBlank(canvas, i)) {
            rows = i / kArtColumns + 1;
            break;
        }
    // Built once, on the first call, for the 128 attributes that remain after the mask with 0x7F
    // below.
    static const std::vector<std::string> sgr = [] {
        std::vector<std::string> texts;
        for (int a = 0; a < 128; ++a) texts.push_back(DosAttributeSgr(a));
        return texts;
    }();
    std::string out = "\x1b[0m";
    out.reserve(static_cast<size_t>(kArtCells) * 4);
    // Attribute 7 is what the opening reset leaves in force. This must follow what a reader has at
    // each point, since a colour sequence is written only when the attribute differs.
    int current = 7;
    for (int row = 0; row < rows; ++row) {
        int last = -1;
        for (int c = kArtColumns - 1; c >= 0; --c)
            if (!IsBlank(canvas, c + row * kArtColumns)) {
                last = c;
                break;
            }
        for (int c = 0; c <= last; ++c) {
            // Blank cells before the row's last used one are written too, so the cells after them
            // keep their columns.
            const int index = c + row * kArtColumns;
            const int attribute = canvas.attributes[index] & 0x7F;
            if (attribute != current) {
                out += sgr[static_cast<size_t>(attribute)];
                current = attribute;
            }
            // SUB would end the file for every reader and ESC would start a sequence: the
            // look-alike triangles keep the rest of the picture.
            uint8_t ch = canvas.characters[index];
            if (ch == 26) ch = 16;
            if (ch == 27) ch = 17;
            out += static_cast<char>(ch);
        }
        if (last == kArtColumns - 1) continue;
        // The reset comes before the line break, so no background colour is in force while the
        // line changes; attribute 7 then holds for the next row.
        if (current != 7) out += "\x1b[0m";
        out += "\r\n";
        current = 7;
    }
    out += "\x1b[0m";
    // Taken before the SUB byte is added, so the size in the record covers the picture bytes
    // alone.
    const size_t size = out.size();
    out += '\x1a';
    std::string record(kSauceSize, ' ');
    record.replace(0, 7, "SAUCE00");
    // The text fields adjoin: 7 + 35 = 42, 42 + 20 = 62, 62 + 20 = 82 and 82 + 8 = 90, where the
    // binary fields begin. A changed width would shift everything behind it.
    PutSauceText(record, 7, 35, title);
    PutSauceText(record, 42, 20, author);
    PutSauceText(record, 62, 20, group);
    PutSauceText(record, 82, 8, date);
    PutLittleEndian(record, 90, size, 4);
    // In SAUCE, data type 1 with file type 1 marks character data with ANSI sequences; for these
    // the next two numbers are the columns and rows.
    record[94] = 1;
    record[95] = 1;
    PutLittleEndian(record, 96, 80, 2);
    PutLittleEndian(record, 98, static_cast<uint64_t>(rows), 2);
    PutLittleEndian(record, 100, 0, 2);
    PutLittleEndian(record, 102, 0, 2);
    record[104] = 0;
    record[105] = 0;
    // The tail must be zero bytes, so the spaces the record was filled with are overwritten.
    for (size_t i = 106; i < kSauceSize; ++i) record[i] = 0;
    return out + record;
}

void DecodeAnsiArt(ArtCanvas& canvas, std::string_view bytes) {
    // Gives both planes their full size, which the cell writes below rely on.
    ClearArtCanvas(canvas);
    // Kept in 64 bits because moves add up unchecked to the right and downwards, each by up to
    // 1000009.
    int64_t column = 0, row = 0, savedColumn = 0, savedRow = 0;
    int foreground = 7, background = 0;
    bool bold = false;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t b = static_cast<uint8_t>(bytes[i]);
        // Ends the picture, so the SAUCE record behind the SUB byte is not drawn as text.
        if (b == 0x1A) return;
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && (static_cast<uint8_t>(bytes[end]) < 0x40 ||
                                          static_cast<uint8_t>(bytes[end]) > 0x7E))
                ++end;
            // A sequence cut off by the end of the file is dropped, and what was drawn so far
            // stays.
            if (end >= bytes.size()) return;
            const char final = bytes[end];
            const std::string_view params = bytes.substr(i + 2, end - i - 2);
            i = end + 1;
            const Parameters p = SequenceParameters(params);
            const int first = p.values[0];
            // A missing or zero count means one step, as terminals take it.
            const int64_t n = first < 1 ? 1 : first;
            switch (final) {
                case 'm':
                    for (int k = 0; k < p.count; ++k) {
                        const int v = p.values[k];
                        if (v == 0) {
                            foreground = 7;
                            background = 0;
                            bold = false;
                        } else if (v == 1) {
                            bold = true;
                        } else if (v == 22) {
                            bold = false;
                        } else if (v >= 30 && v <= 37) {
                            foreground = AnsiToDosColour(v - 30);
                        } else if (v >= 40 && v <= 47) {
                            background = AnsiToDosColour(v - 40);
                        }
                    }
                    break;
                case 'A':
                    row -= n;
                    break;
                case 'B':
                    row += n;
                    break;
                case 'C':
                    column += n;
                    break;
                case 'D':
                    column -= n;
                    break;
                case 'H':
                case 'f':
                    // Positions in the file count from 1. A missing one reads 0 and gives -1 here,
                    // which the clamp after the switch turns into 0.
                    row = first - 1;
                    column = (p.count > 1 ? p.values[1] : 0) - 1;
                    break;
                case 's':
                    savedColumn = column;
                    savedRow = row;
                    break;
                case 'u':
                    column = savedColumn;
                    row = savedRow;
                    break;
                case 'J':
                    // Since a missing parameter counts as 1, only ESC "[2J" clears. The colours in
                    // force stay as they are.
                    if (n == 2) {
                        ClearArtCanvas(canvas);
                        column = 0;
                        row = 0;
                    }
                    break;
                default:
                    break;
            }
            // Keeps the cell index from going negative after a move up or left past the edge.
            if (row < 0) row = 0;
            if (column < 0) column = 0;
            continue;
        }
        ++i;
        if (b == '\r') {
            column = 0;
            continue;
        }
        if (b == '\n') {
            ++row;
            continue;
        }
        // The wrap waits for the next character, so a full row followed by CR and LF moves down
        // one row, not two.
        if (column >= kArtColumns) {
            column = 0;
            ++row;
        }
        // The first character below the canvas ends the reading; cursor moves alone may pass the
        // bottom and come back.
        if (row >= kArtRows) return;
        const int index = static_cast<int>(column + row * kArtColumns);
        canvas.characters[index] = b;
        // Bright yellow on blue is 6 + 8 + 16 * 1 = 30. The largest sum is 127, so bit 7 is never
        // set.
        canvas.attributes[index] =
            static_cast<uint8_t>(foreground + (bold ? 8 : 0) + 16 * background);
        ++column;
    }
}

bool SaveAnsiArt(Node& node, const ArtCanvas& canvas, const std::string& path,
                 const std::string& title) {
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    // EncodeAnsiArt looks at all kArtCells cells, so a canvas whose planes were never made is
    // refused before it.
    if (canvas.characters.size() != kArtCells) return false;
    return WriteWholeFile(path,
                          EncodeAnsiArt(canvas, title, node.handle, BoardSettings.name, date));
}

bool LoadAnsiArt(ArtCanvas& canvas, const std::string& path) {
    std::string bytes;
    // Read in full before DecodeAnsiArt clears the canvas, so a failed read leaves the drawing
    // alone.
    if (!ReadWholeFile(path, bytes)) return false;
    DecodeAnsiArt(canvas, bytes);
    return true;
}
