// Reading and writing TIC files. Texts stay the bytes they came as (the platform's 8-bit code
// page); only the file name is cleaned of folders.
#include "fidonet/tic.h"

#include <ctime>

#include "core/text.h"
#include "core/version.h"
#include "fidonet/packet.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Converts between TIC text and TicRecord and puts files into a link's outbound folder.
// ParseTicText collects the values line by line and cleans the file name at the end; ReadTicFile
// feeds it from disk. WriteTicFile copies the data file first and writes the text made by
// TicFileText second, so a TIC doesn't appear before the file it describes.
std::string FileNameOnly(const std::string& value) {
    const size_t slash = value.find_last_of('/');
    return slash == std::string::npos ? value : value.substr(slash + 1);
}

// Copies from to the folder under name through a ".tmp" name; false (nothing left) on failure.
bool CopyIntoPlace(const std::string& from, const std::string& to) {
    const std::string tmp = to + ".tmp";
    if (CopyFile(from, tmp) && RenameFile(tmp, to)) return true;
    DeleteFile(tmp);
    return false;
}

}  // namespace

bool ParseTicText(const std::string& text, TicRecord& out) {
    // Cleared first, so nothing from an earlier parse mixes in through the fields that are
    // appended to.
    out = TicRecord{};
    size_t start = 0;
    while (start < text.size()) {
        // CR LF yields an empty line between its two characters, which is skipped below, so CR, LF
        // and CR LF all work as line ends.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = TrimSpaces(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        // Without a space sp is npos, so substr takes the whole line as the key and the value
        // stays empty.
        const size_t sp = line.find(' ');
        const std::string key = UpperAscii(line.substr(0, sp));
        const std::string value =
            sp == std::string::npos ? std::string() : TrimSpaces(line.substr(sp + 1));
        if (key == "AREA") {
            out.area = UpperAscii(value);
        } else if (key == "FILE") {
            out.file = FileNameOnly(value);
        } else if (key == "LFILE" || key == "FULLNAME") {
            // Of FILE, LFILE and FULLNAME the last in the text wins, except that an empty long
            // name leaves the earlier name alone.
            if (!value.empty()) out.file = FileNameOnly(value);
        } else if (key == "DESC") {
            // Repeated Desc lines become one text, joined by spaces, while LDesc lines stay
            // separate.
            out.desc += (out.desc.empty() ? "" : " ") + value;
        } else if (key == "LDESC") {
            out.ldesc += value + "\n";
        } else if (key == "SIZE") {
            out.size = LeadingInteger(value);
        } else if (key == "CRC") {
            // Brings the value to 8 digits: "1A2B" is filled up to "00001A2B" and then
            // lower-cased, and a longer one is cut after its eighth character.
            std::string crc =
                value.size() >= 8 ? value.substr(0, 8) : std::string(8 - value.size(), '0') + value;
            out.crc = LowerAscii(crc);
        } else if (key == "ORIGIN") {
            out.origin = value;
        } else if (key == "FROM") {
            out.from = value;
        } else if (key == "PW") {
            out.pw = value;
        } else if (key == "PATH") {
            out.path.push_back(value);
        } else if (key == "SEENBY") {
            out.seenby.push_back(value);
        }
    }
    for (size_t at; (at = out.file.find("..")) != std::string::npos;) out.file.erase(at, 2);
    for (size_t at; (at = out.file.find('\\')) != std::string::npos;) out.file.erase(at, 1);
    // Tested after the cleaning, so a name of ".." alone counts as missing.
    return !out.area.empty() && !out.file.empty();
}

bool ReadTicFile(const std::string& path, TicRecord& out) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        out = TicRecord{};
        return false;
    }
    return ParseTicText(text, out);
}

std::string TicFileText(const FidoLink& link, const TicRecord& r) {
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("Area " + r.area);
    line("Origin " + r.origin);
    line("From " + FidoSettings.address);
    line("To " + link.addressText);
    line("File " + r.file);
    line("Desc " + r.desc);
    size_t start = 0;
    // Since each line ends in LF, start reaches the end of the text after the last one and no
    // empty LDesc follows: "a\nb\n" gives two lines. An empty line in the middle is kept.
    while (start < r.ldesc.size()) {
        size_t end = r.ldesc.find('\n', start);
        if (end == std::string::npos) end = r.ldesc.size();
        line("LDesc " + r.ldesc.substr(start, end - start));
        start = end + 1;
    }
    line("Size " + std::to_string(r.size));
    line("Crc " + UpperAscii(r.crc));
    line(std::string("Created by Orvik ") + kSoftwareVersion);
    // Path and Seenby go out just as the record holds them; nothing is added for this board here.
    for (const std::string& p : r.path) line("Path " + p);
    for (const std::string& s : r.seenby) line("Seenby " + s);
    // The password is the receiving link's own, not r.pw, which ParseTicText took from the
    // received TIC.
    if (!link.password.empty()) line("Pw " + link.password);
    return t;
}

void WriteTicFile(const FidoLink& link, const TicRecord& record, const std::string& dataPath) {
    const std::string& folder = link.outboundFolder;
    MakeFolders(folder);
    if (PathExists(folder + record.file)) return;
    // If the data file can't be copied, no TIC is written for it.
    if (!CopyIntoPlace(dataPath, folder + record.file)) return;
    // Serials start from the clock in each process, so a hatch run in the same second as
    // another (or as the board's own) can draw a name that waits already: never write over it.
    std::string name = folder + NextMsgidSerial() + ".tic";
    // Each further serial is one higher than the last, and at most 1000 of them are tried.
    for (int tries = 0; PathExists(name) && tries < 1000; ++tries)
        name = folder + NextMsgidSerial() + ".tic";
    WriteOutboundFile(name, TicFileText(link, record));
}
