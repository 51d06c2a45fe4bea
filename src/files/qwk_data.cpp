// MESSAGES.DAT's blocks, written into QwkDataBuffer.
#include "files/qwk_data.h"

#include <cstdio>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "terminal/charset.h"

// Builds each message as a run of 128-byte blocks appended to one shared string. WriteQwkMessage
// lays down a header of fixed-width fields through PutQwkField and PutQwkByte, then the text, then
// blanks up to the block edge. The block count isn't known until the text is in, so its field is
// first written blank and filled in last. ResetQwkData has to run before a new packet, since the
// writers add to whatever is already there.
QwkBuffer QwkDataBuffer;

namespace {

constexpr size_t kFirstCapacity = 65536;
constexpr size_t kShortField = 25;
constexpr size_t kBlocksOffset = 116;
constexpr size_t kBlocksWidth = 6;

// Room for n more bytes, doubling so a packing of any size allocates a handful of times.
void Reserve(size_t n) {
    std::string& b = QwkDataBuffer.bytes;
    if (b.capacity() < kFirstCapacity) b.reserve(kFirstCapacity);
    // With a capacity of 65536 and 65500 bytes in use, asking for 200 more needs 65700, so cap
    // doubles once to 131072.
    size_t cap = b.capacity();
    while (cap < b.size() + n) cap *= 2;
    if (cap != b.capacity()) b.reserve(cap);
}

}  // namespace

std::string QwkTwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

void ResetQwkData() {
    QwkDataBuffer.bytes.clear();
    Reserve(0);
}

uint8_t ToQwkByte(char32_t codePoint) {
    if (codePoint < 128) return static_cast<uint8_t>(codePoint);
    uint8_t b = 0;
    if (UnicodeToCp437(codePoint, b)) return b;
    return static_cast<uint8_t>(AsciiFallback(codePoint));
}

void PutQwkByte(uint8_t byte) {
    Reserve(1);
    QwkDataBuffer.bytes.push_back(static_cast<char>(byte));
}

void PutQwkField(const std::string& text, size_t width) {
    Reserve(width);
    size_t n = 0;
    for (char32_t c : DecodeUtf8(text)) {
        // Counts characters, not UTF-8 bytes: each becomes one byte, so n never passes width and
        // the fill below can't go negative.
        if (n == width) break;
        QwkDataBuffer.bytes.push_back(static_cast<char>(ToQwkByte(c)));
        ++n;
    }
    QwkDataBuffer.bytes.append(width - n, ' ');
}

void PadQwkBlock() {
    // 300 bytes leave a rest of 44, so 84 blanks follow; a full block gets none.
    size_t rest = QwkDataBuffer.bytes.size() % kQwkBlock;
    if (rest == 0) return;
    Reserve(kQwkBlock - rest);
    QwkDataBuffer.bytes.append(kQwkBlock - rest, ' ');
}

std::string QwkBytesOf(const std::string& text) {
    std::string out;
    for (char32_t c : DecodeUtf8(text)) out.push_back(static_cast<char>(ToQwkByte(c)));
    return out;
}

void WriteQwkMessage(int64_t conference, int64_t number, bool isPrivate, int64_t time,
                     const std::string& to, const std::string& from, const std::string& subject,
                     const std::string& body, int64_t reference) {
    // Must be a multiple of 128: PadQwkBlock aligns to the start of the buffer, not of this
    // record.
    const size_t start = QwkDataBuffer.bytes.size();
    // Fields too long for the header travel whole at the top of the text.
    std::string lead;
    if (Utf8Length(to) > kShortField) lead += "To: " + to + "\n";
    if (Utf8Length(from) > kShortField) lead += "From: " + from + "\n";
    if (Utf8Length(subject) > kShortField) lead += "Subject: " + subject + "\n";
    if (!lead.empty()) lead += "\n";

    LocalTime t = SplitLocalSeconds(time);
    PutQwkByte(isPrivate ? '*' : ' ');
    PutQwkField(std::to_string(number), 7);
    PutQwkField(QwkTwoDigits(t.month) + "-" + QwkTwoDigits(t.day) + "-" + QwkTwoDigits(t.year), 8);
    PutQwkField(QwkTwoDigits(t.hour) + ":" + QwkTwoDigits(t.minute), 5);
    PutQwkField(UpperAscii(to), kShortField);
    PutQwkField(UpperAscii(from), kShortField);
    PutQwkField(subject, kShortField);
    PutQwkField("", 12);
    PutQwkField(std::to_string(reference), 8);
    // Holds the place of the block count at offset 116: 1 + 7 + 8 + 5 + 3 * 25 + 12 + 8.
    PutQwkField("", kBlocksWidth);
    PutQwkByte(0xE1);
    // Low byte first, at offsets 123 and 124, where ImportRepPacket reads it: 300 goes out as 44,
    // 1.
    PutQwkByte(static_cast<uint8_t>(conference & 0xFF));
    PutQwkByte(static_cast<uint8_t>((conference >> 8) & 0xFF));
    PutQwkByte(0);
    PutQwkByte(0);
    PutQwkByte(' ');

    // CR LF, then a lone CR, count as one line end.
    std::u32string text = DecodeUtf8(lead + body);
    Reserve(text.size() + kQwkBlock);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r') {
            if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            c = U'\n';
        }
        QwkDataBuffer.bytes.push_back(static_cast<char>(c == U'\n' ? kQwkLineEnd : ToQwkByte(c)));
    }
    PutQwkByte(kQwkLineEnd);
    PadQwkBlock();

    // The header block counts too: 200 characters and the closing line end take two text blocks,
    // so the field reads 3.
    const size_t blocks = (QwkDataBuffer.bytes.size() - start) / kQwkBlock;
    std::string field = std::to_string(blocks);
    field.resize(kBlocksWidth, ' ');
    QwkDataBuffer.bytes.replace(start + kBlocksOffset, kBlocksWidth, field);
}
