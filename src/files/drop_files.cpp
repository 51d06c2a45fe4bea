// The drop files and door arguments of drop_files.h.
#include "files/drop_files.h"

#include <filesystem>
#include <system_error>

#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "platform/files.h"
#include "terminal/charset.h"

namespace {
// One line's text in CP437, without control characters ("?" for what CP437 lacks).
std::string Cp437Line(const std::string& text) {
    std::string out;
    for (char32_t c : DecodeUtf8(StripControlChars(text))) {
        uint8_t b = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // CP437 also has pictures in the places of the control codes. A match below 0x80 is
            // refused and becomes "?", since such a byte in the file would read as a control
            // character.
            out.push_back(UnicodeToCp437(c, b) && b >= 0x80 ? static_cast<char>(b) : '?');
        }
    }
    return out;
}

// Every entry gets its own CR LF, the last one too, and an empty entry still takes up a line, so
// an entry's place in the list is its line number.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += Cp437Line(l) + "\r\n";
    return out;
}

std::string N(int64_t n) {
    return std::to_string(n);
}
}  // namespace

std::string NodeDoorFolder(const Node& node) {
    // Nothing is put between data_dir and "node", so data_dir has to end in a separator: "data/"
    // and node 3 give "data/node3/".
    const std::string folder =
        EnsureTrailingSeparator(BoardSettings.data_dir + "node" + N(node.number));
    MakePrivateFolders(folder);
    return folder;
}

std::string DoorSysText(const Node& node) {
    // Read once, so the seconds and minutes lines agree: 25 minutes left is written as 1500 and
    // 25.
    const int64_t left = MinutesLeft(node);
    // Doors find these values by line number. Entries may not be added, removed or moved; a value
    // the board lacks keeps its line with a filler such as "-".
    return Lines({"COM0:",      "38400",      "8",           N(node.number),
                  "38400",      "Y",          "Y",           "Y",
                  "Y",          node.handle,  "-",           "-",
                  "-",          "-",          N(node.level), "1",
                  "12/31/99",   N(left * 60), N(left),       node.ansi ? "GR" : "NG",
                  N(node.rows), "N"});
}

std::string DorInfoText(const Node& node) {
    const std::string handle = StripControlChars(node.handle);
    // The handle is split at its first space: "Night Owl Two" gives "Night" and "Owl Two". A
    // handle of one word gets "-" as its second part.
    const size_t space = handle.find(' ');
    const std::string first = space == std::string::npos ? handle : handle.substr(0, space);
    std::string rest = space == std::string::npos ? "" : TrimSpaces(handle.substr(space + 1));
    if (rest.empty()) rest = "-";
    return Lines({BoardSettings.name, BoardSettings.sysop, "-", "COM0", "0 BAUD,N,8,1", "0", first,
                  rest, "-", node.ansi ? "1" : "0", N(node.level), N(MinutesLeft(node)), "-1"});
}

std::string Door32Text(const Node& node, int socketNumber) {
    // A socket number other than 0 gives type 2 and that number; 0 gives type 0 for a stdio door.
    // The handle fills both name lines.
    return Lines({socketNumber ? "2" : "0", N(socketNumber), "38400",
                  std::string("Orvik ") + kSoftwareVersion, N(node.userId), node.handle,
                  node.handle, N(node.level), N(MinutesLeft(node)), node.ansi ? "1" : "0",
                  N(node.number)});
}

void WriteDropFiles(const Node& node, int socketNumber) {
    // Asking for the folder also creates it, which must happen before the three writes.
    const std::string folder = NodeDoorFolder(node);
    WritePrivateFile(folder + "DOOR.SYS", DoorSysText(node));
    WritePrivateFile(folder + "DORINFO1.DEF", DorInfoText(node));
    WritePrivateFile(folder + "DOOR32.SYS", Door32Text(node, socketNumber));
}

std::string ExpandDoorMacros(const Node& node, const std::string& text) {
    std::string out = text;
    // Absolute: a door with a folder of its own runs there, and must still find its files.
    std::error_code error;
    std::string folder = NodeDoorFolder(node);
    const std::filesystem::path whole = std::filesystem::absolute(folder, error);
    // The separator is ensured again because file names are appended directly below. If no
    // absolute path can be had, the folder stays as NodeDoorFolder gave it.
    if (!error) folder = EnsureTrailingSeparator(whole.lexically_normal().string());
    ReplaceAll(out, "@NODE@", N(node.number));
    ReplaceAll(out, "@USER@", node.handle);
    ReplaceAll(out, "@DROPFILE@", folder + "DOOR.SYS");
    ReplaceAll(out, "@DOOR32@", folder + "DOOR32.SYS");
    ReplaceAll(out, "@NODEDIR@", folder);
    ReplaceAll(out, "@TIMELEFT@", N(MinutesLeft(node)));
    return out;
}

std::vector<std::string> DoorArguments(const Node& node, const std::string& args) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    // Macros are expanded after the split, so a handle with a space stays one argument. On node 3,
    // -n @NODE@ "my door" gives the three words -n, 3 and my door.
    for (char c : args) {
        if (c == '"') {
            quoted = !quoted;
            // Set by the quote itself, so that "" yields an empty argument; a run of plain spaces
            // yields none.
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord) words.push_back(ExpandDoorMacros(node, word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    // The last word has no space after it to end it. An unclosed quote simply runs to the end of
    // the text.
    if (inWord) words.push_back(ExpandDoorMacros(node, word));
    return words;
}
