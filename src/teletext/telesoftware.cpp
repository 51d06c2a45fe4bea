// Telesoftware frames: the scan of the folder, the encoding and the frames sent to a caller.
#include "teletext/telesoftware.h"

#include <algorithm>
#include <cstdio>

#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/file_areas.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/live_draw.h"
#include "teletext/page_store.h"
#include "teletext/viewdata.h"

// Offers the files of a folder as numbered viewdata pages. TelesoftwareFrame is the way in: it
// works out which program a page means, rescans the folder when the last look is too old, and
// sends the index or one frame through SharedPageBuffer. The scan encodes each file as printable
// text, cuts it into checksummed frames and keeps them in memory, so sending a frame reads no
// program file. The remembered signature and scan time decide when that work is repeated.
std::vector<TelesoftwareProgram> TelesoftwarePrograms;

namespace {

// With the 7 characters before a piece and "|Z" and three checksum digits after it, a full frame
// is 859 characters, which fits the 22 rows of 40 that ShowProgramFrame fills.
constexpr size_t kPieceChars = 847;
constexpr int64_t kScanEveryMs = 10000;
constexpr size_t kMaxPrograms = 99;

std::string lastSignature;
int64_t lastScanMs = -1;
bool warnedHex = false;

// The decimal value of a page number's three digits; -1 when one of them is a letter.
int DecimalOfPage(int64_t page) {
    const std::string text = PageNumberText(static_cast<int>(page));
    for (char c : text)
        if (c < '0' || c > '9') return -1;
    return std::stoi(text);
}

// The telesoftware page, 0 when the service is off. A page written with letters can't be
// counted on in decimal, so it turns the service off (said once).
int64_t IndexPage() {
    const int64_t t = BoardSettings.telesoftware;
    if (t < 0x100 || t > 0x8FF) return 0;
    if (DecimalOfPage(t) < 0) {
        if (!warnedHex) {
            warnedHex = true;
            LogLine("telesoftware: page " + PageNumberText(static_cast<int>(t)) +
                    " has letters in it, so program pages can't follow it: telesoftware is off");
        }
        return 0;
    }
    return t;
}

// The page of program k (from 1).
int64_t ProgramPage(int64_t t, size_t k) {
    // Counting is done in decimal and the digits are then read back as hex, so page 0x199 is
    // followed by 0x200 and pages with letters are skipped.
    const int number = DecimalOfPage(t) + static_cast<int>(k);
    return std::stoi(std::to_string(number), nullptr, 16);
}

// Three digits is the minimum width, not a limit; the callers pass a checksum below 256 or a frame
// count of at most 24.
std::string Digits3(int64_t n) {
    char b[8];
    std::snprintf(b, sizeof b, "%03d", static_cast<int>(n));
    return b;
}

// Keeps only the letters and digits before the first dot, in capitals: "my-game.v2.bin" becomes
// "MYGAME". A name that leaves nothing, such as "--.bin", is called FILE and its position.
std::string TitleOf(const std::string& name, size_t position) {
    std::string title;
    for (char c : name.substr(0, name.find('.'))) {
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) && title.size() < 10) title += u;
    }
    return title.empty() ? "FILE" + std::to_string(position) : title;
}

void ShowIndex(Node& node, int64_t t) {
    TeletextPage& b = SharedPageBuffer;
    WritePageHeader(b, t, 0, 1);
    WriteTitleBand(b, 1, 4, 3, "Telesoftware");
    WriteColouredText(b, 3, 0, 6, "Programs to download.");
    WriteColouredText(b, 4, 0, 6, "Point your downloader at frame b.");
    // Only the first 15 programs fit rows 6 to 20. Later ones aren't listed, but their pages are
    // still served.
    for (size_t k = 1; k <= TelesoftwarePrograms.size() && 5 + k <= 20; ++k) {
        const TelesoftwareProgram& p = TelesoftwarePrograms[k - 1];
        const int64_t page = ProgramPage(t, k);
        const int64_t row = 5 + static_cast<int64_t>(k);
        // Links are set for programs 1 to 9 only; the others are reached by the page number at the
        // end of their row.
        if (k <= 9) {
            WriteColouredText(b, row, 0, 7, std::to_string(k));
            b.links[k] = page;
        }
        std::string title = p.title;
        title.resize(11, ' ');
        WriteColouredText(b, row, 2, 3, title);
        // Sizes are rounded up, so 1 byte shows as 1K and 1025 bytes as 2K.
        std::string kb = std::to_string((p.size + 1023) / 1024);
        if (kb.size() < 3) kb.insert(0, 3 - kb.size(), ' ');
        WriteColouredText(b, row, 14, 2, kb + "K");
        // The header frame isn't counted. Even an empty file encodes to "|F" and so has one data
        // frame, which keeps this at 1 or more.
        const size_t frames = p.frames.size() - 1;
        WriteColouredText(b, row, 20, 6,
                          std::to_string(frames) + " frame" + (frames > 1 ? "s" : ""));
        WriteColouredText(b, row, 32, 7, "*" + PageNumberText(static_cast<int>(page)) + "#");
    }
    if (TelesoftwarePrograms.empty())
        WriteColouredText(b, 6, 0, 7, "None yet: files/telesoftware/ is empty.");
    WriteColouredText(b, 22, 0, 5, "A number for a program, *0# the index");
    SendViewdataFrame(node, b);
}

int64_t ShowProgramFrame(Node& node, int64_t t, int64_t page, const TelesoftwareProgram& p,
                         int64_t subpage) {
    TeletextPage& b = SharedPageBuffer;
    const std::string number = PageNumberText(static_cast<int>(page));
    // The title frame is made here and not stored, hence the extra one: a header and two data
    // frames give a total of 4, subpages 0 to 3.
    const int64_t total = static_cast<int64_t>(p.frames.size()) + 1;
    if (subpage == 0) {
        WritePageHeader(b, page, 0, 1);
        WriteTextToPage(b, 0, 1, number + "a");
        WriteTitleBand(b, 1, 4, 3, p.title);
        const std::string name = p.path.substr(p.path.rfind('/') + 1);
        const size_t dataFrames = p.frames.size() - 1;
        WriteColouredText(b, 4, 0, 6, FirstChars("File: " + name, 39));
        WriteColouredText(b, 5, 0, 6,
                          FirstChars("Size: " + std::to_string(p.size) + " bytes, " +
                                         std::to_string(dataFrames) + " data frames",
                                     39));
        WriteColouredText(b, 8, 0, 7, "Telesoftware: start your downloader");
        WriteColouredText(b, 9, 0, 7, "on frame " + number + "b (press # to see it)");
        WriteColouredText(b, 10, 0, 7, "and it fetches the frames after it.");
        WriteColouredText(
            b, 22, 0, 5,
            "# the header frame   *" + PageNumberText(static_cast<int>(t)) + "# the list");
    } else if (subpage < total) {
        ClearRow(b, 0);
        // Subpage 2 shows letter "c" and sends frames[1]. This agrees with the letter inside the
        // frame only because ScanTelesoftware builds with header letter 'b'.
        WriteTextToPage(b, 0, 1, number + static_cast<char>('a' + subpage));
        const std::string& frame = p.frames[static_cast<size_t>(subpage - 1)];
        for (size_t i = 0; i < frame.size() && i / 40 + 1 <= 22; ++i)
            SetCell(b, static_cast<int64_t>(i / 40 + 1), static_cast<int64_t>(i % 40),
                    static_cast<unsigned char>(frame[i]));
    } else {
        return 0;
    }
    SendViewdataFrame(node, b);
    return total;
}

}  // namespace

void ResetTelesoftware() {
    TelesoftwarePrograms.clear();
    lastSignature.clear();
    lastScanMs = -1;
    warnedHex = false;
}

std::string TelesoftwareChecksum(const std::string& frame) {
    int x = 0;
    // The frame must end in "|Z" with no checksum yet, as the first two and last two characters
    // are skipped: "|AB|Z" gives "066", the code of "B".
    for (size_t i = 2; i + 2 < frame.size(); ++i) x ^= static_cast<unsigned char>(frame[i]);
    return Digits3(x);
}

// Bytes outside the printable range are moved into it and marked by a shift, "|" and a digit, that
// holds until the next one: 01 02 41 (hex) becomes "|1AB|0A". The shift carries on across frames,
// so the whole file has to be encoded before it is cut.
std::string EncodeTelesoftware(const std::string& bytes) {
    std::string out;
    int shift = 0;
    for (unsigned char b : bytes) {
        // These three escapes mean the same under every shift, so they leave it as it is. "|"
        // needs one because it starts escapes, "}" because it stands for a space.
        if (b == 0x0D) {
            out += "|L";
            continue;
        }
        if (b == 0x7C) {
            out += "|E";
            continue;
        }
        if (b == 0x7D) {
            out += "|}";
            continue;
        }
        int cls;
        int c;
        if (b >= 0x20 && b <= 0x7F) {
            cls = 0;
            c = b == 0x20 ? '}' : b;
        } else if (b < 0x20) {
            cls = 1;
            c = b + 0x40;
        } else if (b < 0xA0) {
            cls = 2;
            c = b - 0x40;
        } else if (b < 0xC0) {
            cls = 3;
            c = b - 0x60;
        } else if (b < 0xE0) {
            cls = 4;
            c = b - 0x80;
        } else {
            cls = 5;
            c = b - 0xA0;
        }
        if (cls != shift) {
            out += '|';
            out += static_cast<char>('0' + cls);
            shift = cls;
        }
        out += static_cast<char>(c);
    }
    return out + "|F";
}

bool BuildTelesoftwareFrames(TelesoftwareProgram& program, const std::string& encoded,
                             char headerLetter) {
    // Slot 0 is held for the header, which states the number of data frames and so can only be
    // written after the cutting.
    program.frames.assign(1, std::string());
    char letter = headerLetter;
    for (size_t at = 0; at < encoded.size();) {
        size_t n = std::min(kPieceChars, encoded.size() - at);
        // A piece must not end between "|" and its second character. Dropping one character is
        // enough, since an encoded "|" is always followed by its partner; the "|" then opens the
        // next frame.
        if (n == kPieceChars && encoded[at + n - 1] == '|') --n;
        ++letter;
        // With header letter 'b' the data frames run from "c" to "z", 24 in all. On false the
        // program is left half built and the caller must drop it.
        if (letter > 'z') return false;
        std::string frame = std::string("|A|G") + letter + "|I" + encoded.substr(at, n) + "|Z";
        program.frames.push_back(frame + TelesoftwareChecksum(frame));
        at += n;
    }
    std::string header = std::string("|A|G") + headerLetter + "|I" + program.title + "|L" +
                         Digits3(static_cast<int64_t>(program.frames.size()) - 1) + "|Z";
    program.frames[0] = header + TelesoftwareChecksum(header);
    return true;
}

void ScanTelesoftware() {
    const std::string folder = BoardSettings.files_dir + "telesoftware/";
    std::vector<std::string> names;
    std::string signature;
    for (const std::string& name : ListFolder(folder, "*")) {
        const std::string lower = LowerAscii(name);
        if (name.empty() || name[0] == '.' || lower == "files.bbs" || lower == "area.txt") continue;
        const FileFacts facts = StatFile(folder + name);
        if (!facts.exists || facts.folder) continue;
        names.push_back(name);
        signature += name + std::to_string(facts.size) + std::to_string(facts.modifiedNanos) + "|";
    }
    // With names, sizes and times unchanged, the frames already built are kept and no file is
    // read.
    if (signature == lastSignature) return;
    // Stored before the files are read, so one that can't be read or is too big stays left out
    // until something in the folder changes.
    lastSignature = signature;
    TelesoftwarePrograms.clear();
    // The order decides the page numbers: a new file that sorts first moves every later program up
    // by one page.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
    for (const std::string& name : names) {
        // The limit and the position given to TitleOf count accepted programs, so a skipped file
        // uses up no page number.
        if (TelesoftwarePrograms.size() >= kMaxPrograms) break;
        std::string bytes;
        if (!ReadWholeFile(folder + name, bytes)) continue;
        TelesoftwareProgram p;
        p.path = folder + name;
        p.size = static_cast<int64_t>(bytes.size());
        p.title = TitleOf(name, TelesoftwarePrograms.size() + 1);
        if (!BuildTelesoftwareFrames(p, EncodeTelesoftware(bytes), 'b')) {
            LogLine("telesoftware: " + name + " is too big for one page (24 frames): left out");
            continue;
        }
        TelesoftwarePrograms.push_back(std::move(p));
    }
    if (!TelesoftwarePrograms.empty()) {
        const size_t n = TelesoftwarePrograms.size();
        LogLine("telesoftware: " + CountedText(int64_t(n), "program") + " from page " +
                PageNumberText(static_cast<int>(BoardSettings.telesoftware)));
    }
}

// The programs are served only while their folder is a file area a guest may see: area.txt
// can keep a folder from guests, and viewdata callers are guests.
static bool OpenToGuests() {
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    return std::find(areas.begin(), areas.end(), "telesoftware") != areas.end();
}

int64_t TelesoftwareFrame(Node& node, int64_t page, int64_t subpage) {
    const int64_t t = IndexPage();
    if (t == 0 || page < t || !OpenToGuests()) return 0;
    const int pageDecimal = DecimalOfPage(page);
    // With the index at 0x200, page 0x205 gives k = 5, while 0x20A has a letter, gives -1 and is
    // refused below.
    const int64_t k = pageDecimal < 0 ? -1 : pageDecimal - DecimalOfPage(t);
    // The index and the 99 program pages after it, never past 899.
    if (k < 0 || k > std::min<int64_t>(kMaxPrograms, 899 - DecimalOfPage(t))) return 0;
    const int64_t now = TickMs();
    if (lastScanMs < 0 || now - lastScanMs > kScanEveryMs) {
        lastScanMs = now;
        ScanTelesoftware();
    }
    // The buffer is shared, so old cells and links must go before drawing. It is cleared even when
    // the page turns out to have no program and 0 is returned.
    ClearPage(SharedPageBuffer, page, subpage);
    SharedPageBuffer.fastext.fill(0);
    SharedPageBuffer.links.fill(0);
    if (k == 0) {
        ShowIndex(node, t);
        return 1;
    }
    if (k > static_cast<int64_t>(TelesoftwarePrograms.size())) return 0;
    return ShowProgramFrame(node, t, page, TelesoftwarePrograms[static_cast<size_t>(k - 1)],
                            subpage);
}
