// The viewdata keypad, frames on the wire and the status line.
#include "teletext/viewdata.h"

#include <algorithm>

#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/charsets.h"
#include "teletext/page_store.h"
#include "teletext/response_frames.h"
#include "teletext/telesoftware.h"
#include "terminal/output.h"

namespace {

// Takes a viewdata caller's keys and answers with frames or status lines. A byte enters at
// ViewdataKeypad, which passes it to an entry frame while viewdataEntry marks one as open, to
// EnterCode while a "*" code is being typed, and otherwise to Browse. A chosen page goes through
// GoToViewdataFrame to ShowViewdataFrame, which loads it into SharedPageBuffer and sends it. For
// stored pages without entry fields and for telesoftware it then saves the frame count and routes
// in the node's variables, and Browse reads the next key against those.
constexpr uint8_t kBS = 0x08, kHT = 0x09, kLF = 0x0A, kFF = 0x0C, kDC4 = 0x14, kRS = 0x1E;
// Counted in characters, not pages: with three-character page numbers and their commas it holds 50
// entries, and a cut falls between two of them.
constexpr size_t kHistoryMax = 200;

// The routes of a frame from the shared buffer's links; keys 1-4 fall back to the fastext links
// when asked, and key 0 leads to the index when no link 0 is set.
void SetRoutes(Node& node, bool fastextFallback) {
    const TeletextPage& p = SharedPageBuffer;
    // All ten routes are rewritten, so none from the previous frame stays in force.
    for (size_t i = 0; i < 10; ++i)
        node.vars["route" + std::to_string(i)] = std::to_string(p.links[i]);
    if (fastextFallback) {
        for (size_t i = 1; i <= 4; ++i)
            if (p.links[i] == 0 && p.fastext[i - 1] != 0)
                node.vars["route" + std::to_string(i)] = std::to_string(p.fastext[i - 1]);
    }
    // Routes are stored as decimal text: 256 is page 100, which is 0x100.
    if (p.links[0] == 0) node.vars["route0"] = "256";
}

void Browse(Node& node, char ch) {
    if (ch == '*') {
        node.viewdataCode = "*";
        ShowViewdataStatus(node, "*");
    } else if (ch == '#') {
        const int64_t subs = VarInt(node, "subs");
        if (node.subpage + 1 < subs) {
            ++node.subpage;
            ShowViewdataFrame(node);
        } else if (VarInt(node, "route0") == 0 || subs > 1) {
            node.subpage = 0;
            ShowViewdataFrame(node);
        } else {
            ShowViewdataStatus(node, "End of page. * and a number for another.");
        }
    } else if (ch >= '0' && ch <= '9') {
        // A digit with a route acts at once; one without a route becomes part of a page number,
        // which is looked up at the third digit.
        const int64_t route = VarInt(node, std::string("route") + ch);
        if (route != 0) {
            GoToViewdataFrame(node, route, true);
            return;
        }
        node.typedDigits += ch;
        ShowViewdataStatus(node, "Page " + node.typedDigits);
        if (node.typedDigits.size() >= 3) {
            const int n = ParsePageNumber(node.typedDigits);
            node.typedDigits.clear();
            if (n > 0) {
                GoToViewdataFrame(node, n, true);
            } else {
                ShowViewdataStatus(node, "No such page");
            }
        }
    }
}

// Needs viewdataCode to start with "*", which ViewdataKeypad ensures by calling it only when the
// code isn't empty. Both substr(1) and pop_back rely on that.
void EnterCode(Node& node, char ch) {
    if (ch == '#') {
        const std::string cmd = node.viewdataCode.substr(1);
        node.viewdataCode.clear();
        if (cmd.empty()) {
            if (node.pageHistory.empty()) {
                ShowViewdataStatus(node, "");
                return;
            }
            const size_t comma = node.pageHistory.find(',');
            const int page = ParsePageNumber(node.pageHistory.substr(0, comma));
            // The newest page is in front: "200,100," goes back to 200 and leaves "100,". The move
            // isn't remembered, so repeated "*#" walks further back.
            node.pageHistory =
                comma == std::string::npos ? std::string() : node.pageHistory.substr(comma + 1);
            GoToViewdataFrame(node, page, false);
        } else if (cmd == "0") {
            GoToViewdataFrame(node, 0x100, true);
        } else if (cmd == "90") {
            ShowViewdataStatus(node, "Goodbye from " + BoardSettings.name);
            HangUp(node);
        } else {
            const int n = ParsePageNumber(cmd);
            if (n > 0) {
                GoToViewdataFrame(node, n, true);
            } else {
                ShowViewdataStatus(node, "No such page: " + cmd);
            }
        }
    } else if (ch == '*') {
        node.viewdataCode = "*";
        ShowViewdataStatus(node, "*");
    } else if (ch == kBS || ch == 0x7F) {
        // Deleting the "*" itself empties the code, and the next key goes to Browse again.
        node.viewdataCode.pop_back();
        ShowViewdataStatus(node, node.viewdataCode);
    } else if (ch >= '0' && ch <= '9') {
        // The size includes the "*", so a code has at most five digits.
        if (node.viewdataCode.size() >= 6) return;
        node.viewdataCode += ch;
        ShowViewdataStatus(node, node.viewdataCode);
        // Acts without waiting for "#": the current frame is shown again.
        if (node.viewdataCode == "*00") {
            node.viewdataCode.clear();
            ShowViewdataFrame(node);
        }
    }
}

}  // namespace

void PutViewdataCode(Node& node, int code) {
    code &= 0x7F;
    if (code < 0x20) {
        PushByte(node, 0x1B);
        PushByte(node, static_cast<uint8_t>(code + 0x40));
    } else {
        PushByte(node, static_cast<uint8_t>(code));
    }
}

void SendViewdataFrame(Node& node, const TeletextPage& page) {
    PushByte(node, kFF);
    PushByte(node, kDC4);
    // A frame has 24 rows, so row 24 of a teletext page isn't sent.
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 40; ++column)
            PutViewdataCode(node, GetCell(page, row, column));
    PushByte(node, kRS);
}

void ViewdataCursorTo(Node& node, int64_t column, int64_t row) {
    // Positions may come from a page file: kept on the frame so no value can flood the caller.
    row = std::clamp<int64_t>(row, 0, 23);
    column = std::clamp<int64_t>(column, 0, 39);
    // The position is counted out from home: column 3, row 2 is RS, two LFs and three HTs. With
    // the clamps that is at most 63 bytes.
    PushByte(node, kRS);
    for (int64_t i = 0; i < row; ++i) PushByte(node, kLF);
    for (int64_t i = 0; i < column; ++i) PushByte(node, kHT);
}

void ShowViewdataStatus(Node& node, const std::string& text) {
    ViewdataCursorTo(node, 0, 23);
    PutViewdataCode(node, 0x07);
    const std::u32string t = DecodeUtf8(text);
    // The text is padded with spaces to 38 cells so that a shorter message wipes out a longer one.
    for (size_t k = 0; k < 38; ++k)
        PutViewdataCode(node, k < t.size() ? CharToTeletext(t[k], 0) : 0x20);
    // Leaves the cursor just after the text: four characters put it in column 5, and a full line
    // in column 39.
    ViewdataCursorTo(node, static_cast<int64_t>(std::min<size_t>(t.size(), 38)) + 1, 23);
}

void GoToViewdataFrame(Node& node, int64_t page, bool remember) {
    if (page < 0x100 || page > 0x8FF) return;
    // Choosing the page already shown adds nothing to the history, so "*#" doesn't lead back to
    // the same page.
    if (remember && page != node.page) {
        node.pageHistory = PageNumberText(static_cast<int>(node.page)) + "," + node.pageHistory;
        if (node.pageHistory.size() > kHistoryMax) node.pageHistory.resize(kHistoryMax);
    }
    node.page = page;
    node.subpage = 0;
    ShowViewdataFrame(node);
}

void ShowViewdataFrame(Node& node) {
    // Cleared before anything is shown, so keys go back to browsing unless the new frame opens an
    // entry of its own.
    node.viewdataEntry = 0;
    if (node.page == 0x161) {
        ShowWallFrame(node);
        return;
    }
    const int64_t frames = TelesoftwareFrame(node, node.page, node.subpage);
    if (frames >= 1) {
        node.vars["subs"] = std::to_string(frames);
        SetRoutes(node, false);
        return;
    }
    const int64_t count = LoadPageForDisplay(node.page, node.subpage, SharedPageBuffer, node.level);
    if (count > 0) {
        // The frame name goes into the buffer, not the store: subpage 2 of page 100 is "100c", and
        // from subpage 25 on the letter stays "z".
        WriteTextToPage(SharedPageBuffer, 0, 1,
                        PageNumberText(static_cast<int>(node.page)) +
                            static_cast<char>('a' + std::min<int64_t>(node.subpage, 25)));
        auto frame = ResponseFrames.find(node.page);
        if (frame != ResponseFrames.end() && !frame->second.fields.empty()) {
            ShowResponseFrame(node, count);
            return;
        }
        SendViewdataFrame(node, SharedPageBuffer);
        node.vars["subs"] = std::to_string(count);
        SetRoutes(node, true);
        return;
    }
    // A private page (count below 0) and a missing one (0) get the same message.
    ShowViewdataStatus(node,
                       "Page " + PageNumberText(static_cast<int>(node.page)) + " not available");
}

void ViewdataKeypad(Node& node, uint8_t byte) {
    node.lastInputMs = TickMs();
    char ch = static_cast<char>(byte & 0x7F);
    // A terminal that sends CR LF for one key must not enter "#" twice, so the LF is dropped.
    if (ch == kLF) return;
    if (node.viewdataEntry > 100) {
        ResponseFrameKey(node, ch);
        return;
    }
    if (node.viewdataEntry == 1 || node.viewdataEntry == 2) {
        WallFrameKey(node, ch);
        return;
    }
    // Done after the entry frames have had their turn, so those receive "_" and CR unchanged.
    if (ch == '_' || ch == '\r') ch = '#';
    if (!node.viewdataCode.empty()) {
        EnterCode(node, ch);
    } else {
        Browse(node, ch);
    }
}
