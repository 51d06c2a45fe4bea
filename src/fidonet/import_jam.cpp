// Reading a JAM message base (.jhr headers, .jdt texts). Every offset and length is checked in
// 64-bit arithmetic against the file before it is read, so a damaged base reads short and
// never outside its files.
#include "core/text.h"
#include "fidonet/import_base.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Loads a base's two files into memory, walks the header records from byte 1024 on and hands the
// messages that aren't deleted to InsertImportedMessages. Each record's subfield length leads to
// the next record; its subfields give names, subject, msgid and charset, and its offset and length
// find the text in .jdt. The little-endian readers check no bounds themselves, so a range must be
// tested before they are called.
uint64_t U32(const std::string& b, uint64_t at) {
    return uint64_t(uint8_t(b[at])) | uint64_t(uint8_t(b[at + 1])) << 8 |
           uint64_t(uint8_t(b[at + 2])) << 16 | uint64_t(uint8_t(b[at + 3])) << 24;
}
uint64_t U16(const std::string& b, uint64_t at) {
    return uint64_t(uint8_t(b[at])) | uint64_t(uint8_t(b[at + 1])) << 8;
}

// The file, or the same name with its extension in capitals.
bool ReadEither(const std::string& base, const std::string& ext, std::string& out) {
    // Only the extension changes case, which matters where file names are case-sensitive; the base
    // name is used as typed.
    return ReadWholeFile(base + ext, out) || ReadWholeFile(base + UpperAscii(ext), out);
}

const uint8_t* Bytes(const std::string& s, uint64_t at) {
    return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

}  // namespace

int64_t ReadJamBase(const std::string& base, int64_t areaId) {
    std::string jhr, jdt;
    if (!ReadEither(base, ".jhr", jhr) || !ReadEither(base, ".jdt", jdt)) {
        ConsolePrintLine("There's no JAM base " + base + " (" + base + ".jhr and .jdt).");
        return -1;
    }
    if (jhr.size() < 1024 || jhr.compare(0, 3, "JAM") != 0) {
        ConsolePrintLine(base + ".jhr isn't a JAM header file.");
        return -1;
    }
    std::vector<ImportedMessage> list;
    const uint64_t size = jhr.size();
    uint64_t at = 1024;
    // The 76 fixed bytes must all be there, which covers each fixed-offset read below.
    while (at + 76 <= size) {
        if (jhr.compare(at, 3, "JAM") != 0) break;
        const uint64_t subLength = U32(jhr, at + 8);
        const uint64_t next = at + 76 + subLength;
        const bool deleted = (U32(jhr, at + 52) & 0x80000000u) != 0;
        const bool whole = next <= size;
        // When the subfields run past the end of the file, those that fit are still read, and the
        // walk stops after this record.
        const uint64_t limit = whole ? next : size;
        if (!deleted) {
            ImportedMessage m;
            m.replyTo = int64_t(U32(jhr, at + 24));
            m.written = int64_t(U32(jhr, at + 36));
            m.number = int64_t(U32(jhr, at + 48));
            const uint64_t textOffset = U32(jhr, at + 60), textLength = U32(jhr, at + 64);
            // Positions are kept instead of text because the charset subfield may come after the
            // names; decoding waits until the loop has seen them all.
            uint64_t from = 0, fromLen = 0, to = 0, toLen = 0, subj = 0, subjLen = 0;
            bool utf8 = false;
            for (uint64_t p = at + 76; p + 8 <= limit;) {
                const uint64_t id = U16(jhr, p), length = U32(jhr, p + 4);
                const uint64_t data = p + 8;
                // A subfield is 8 bytes and its data: at p = 1100 with length 5, data starts at
                // 1108 and the next one at 1113. One that overruns the limit ends the loop.
                if (data + length > limit) break;
                const std::string value = jhr.substr(data, length);
                if (id == 2) from = data, fromLen = length;
                if (id == 3) to = data, toLen = length;
                if (id == 6) subj = data, subjLen = length;
                // Charset 0 keeps the msgid independent of the charset subfield, wherever that
                // stands.
                if (id == 4) m.msgId = DecodeImportedText(Bytes(jhr, data), int64_t(length), 0);
                if (id == 2000 && UpperAscii(value.substr(0, 11)) == "CHRS: UTF-8") utf8 = true;
                p = data + length;
            }
            const int cs = utf8 ? 1 : -1;
            m.fromName = DecodeImportedText(Bytes(jhr, from), int64_t(fromLen), cs);
            m.toName = DecodeImportedText(Bytes(jhr, to), int64_t(toLen), cs);
            m.subject = DecodeImportedText(Bytes(jhr, subj), int64_t(subjLen), cs);
            if (m.toName.empty()) m.toName = "All";
            // A text range outside .jdt leaves the body empty, but the message is still imported.
            if (textOffset + textLength <= jdt.size())
                m.body = CleanImportedBody(
                    DecodeImportedText(Bytes(jdt, textOffset), int64_t(textLength), cs));
            list.push_back(std::move(m));
        }
        if (!whole) break;
        at = next;
    }
    return InsertImportedMessages(areaId, "jam " + PathFileName(base), list);
}
