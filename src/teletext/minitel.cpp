// The Minitel service's caller start, keypad and function keys; see minitel.h.
#include "teletext/minitel.h"

#include <cstdio>
#include <cstdlib>

#include "accounts/accounts.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/minitel_output.h"
#include "teletext/page_store.h"
#include "teletext/videotex_callers.h"

namespace {

// Turns the bytes a Minitel caller sends into page moves. MinitelKeypad collects page digits and
// recognises function keys, MinitelFunctionKey carries the keys out, and page changes end in
// ShowMinitelPage, which loads and sends the page. All state is in the node: the typed digits, the
// history, the current page and a few named variables. ShowMinitelPage stores the subpage count
// and the coloured links there, and the next key presses read them back, so a page has to be shown
// before those keys mean anything.
constexpr size_t kTypedMax = 3;
constexpr size_t kHistoryKeep = 200;  // characters kept behind a new entry: 50 entries

std::string TypingStatus(const Node& node) {
    return "Page: " + node.typedDigits + "   (ENVOI)";
}

std::string CurrentStatus(const Node& node) {
    return MinitelStatusText(node, VarInt(node, "subs"));
}

// Three characters are a page number and a lone 1 to 4 picks a link. Anything else, including
// nothing typed, moves on as SUITE does. The entry is cleared first, so the next digit starts
// afresh on every path.
void Envoi(Node& node) {
    const std::string old = node.typedDigits;
    node.typedDigits.clear();
    if (old.size() == 3) {
        const int n = ParsePageNumber(old);
        if (n > 0)
            GoToMinitelPage(node, n);
        else
            ShowMinitelStatus(node, "Page " + old + " ?");
        return;
    }
    if (old.size() == 1 && old[0] >= '1' && old[0] <= '4') {
        // Keys count from 1 and the stored links from 0, so key 1 reads "link0". A link of 0 leads
        // nowhere and the key does nothing.
        const int64_t link = VarInt(node, "link" + std::to_string(old[0] - '1'));
        if (link != 0) GoToMinitelPage(node, link);
        return;
    }
    MinitelFunctionKey(node, 'H');
}

// Steps back through the subpages first, and only from subpage 0 to the page visited before.
void Retour(Node& node) {
    if (node.subpage > 0) {
        --node.subpage;
        ShowMinitelPage(node);
        return;
    }
    if (node.pageHistory.empty()) return;
    const size_t comma = node.pageHistory.find(',');
    // Takes the newest entry off the front: "150,100," gives "150" and leaves "100,".
    const std::string entry = node.pageHistory.substr(0, comma);
    node.pageHistory = comma == std::string::npos ? "" : node.pageHistory.substr(comma + 1);
    // Set directly and not through GoToMinitelPage, which would put the page being left back into
    // the history and make RETOUR swing between two pages.
    node.page = std::strtol(entry.c_str(), nullptr, 16);
    node.subpage = 0;
    ShowMinitelPage(node);
}

void Suite(Node& node) {
    // Subpages count from 0: with 3 of them, subpage 2 is the last, as 2 + 1 is not below 3.
    if (node.subpage + 1 < VarInt(node, "subs")) {
        ++node.subpage;
        ShowMinitelPage(node);
    } else {
        ShowMinitelStatus(node, "Fin de page - " + CurrentStatus(node));
    }
}

}  // namespace

void StartMinitelCaller(Node& node) {
    node.handle = "minitel";
    // Must be set before the start page is asked for, because loading a page checks it against the
    // node's level.
    node.level = kLevelGuest;
    node.state = kStateTeletext;  // the state's own screens are never shown to this caller
    node.step = kStepKey;
    RecordCall(0, "(minitel)", node.number, node.iface);
    LogLine("node " + std::to_string(node.number) + ": Minitel caller from " + node.address);
    GoToMinitelPage(node, BoardSettings.start_page);
}

void MinitelKeypad(Node& node, uint8_t byte) {
    node.lastInputMs = TickMs();
    if (node.hangingUp) return;  // after goodbye the screen stays as it was said
    // Drops the top bit, which a Minitel uses for parity: 0xB1 becomes 0x31, the digit 1.
    const int ch = byte & 0x7F;
    // Comes before the other tests because function key codes are letters: after SEP an 'A' is
    // ENVOI, otherwise it is a hexadecimal digit.
    if (!Var(node, "sep").empty()) {
        node.vars.erase("sep");
        MinitelFunctionKey(node, ch);
        return;
    }
    if (ch == 0x13) {
        node.vars["sep"] = "1";
    } else if (ch == 0x0D) {
        MinitelFunctionKey(node, 'A');
    } else if (ch == 0x08 || ch == 0x7F) {
        MinitelFunctionKey(node, 'G');
    } else if (ch >= '0' && ch <= '9') {
        if (node.typedDigits.size() < kTypedMax) node.typedDigits += static_cast<char>(ch);
        ShowMinitelStatus(node, TypingStatus(node));
        // A third digit that completes a valid number opens the page without waiting for ENVOI. An
        // invalid one stays, to be corrected or sent.
        if (node.typedDigits.size() == kTypedMax && ParsePageNumber(node.typedDigits) > 0)
            MinitelFunctionKey(node, 'A');
    } else if ((ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f')) {
        // A letter can't start a page number, so it is ignored until a digit has been typed.
        // Clearing bit 0x20 makes it a capital: 'b' (0x62) becomes 'B' (0x42).
        if (!node.typedDigits.empty() && node.typedDigits.size() < kTypedMax)
            node.typedDigits += static_cast<char>(ch & ~0x20);
    }
}

void MinitelFunctionKey(Node& node, int code) {
    switch (code) {
        case 'A':
            Envoi(node);
            break;
        case 'B':
            Retour(node);
            break;
        case 'C':
            ShowMinitelPage(node);
            break;
        case 'D':
            GoToMinitelPage(node, 0x102);
            break;
        case 'E':
            node.typedDigits.clear();
            ShowMinitelStatus(node, CurrentStatus(node));
            break;
        case 'F':
            GoToMinitelPage(node, 0x100);
            break;
        case 'G':
            // Removing a character from an empty string is undefined, so the correction key must
            // check first.
            if (!node.typedDigits.empty()) node.typedDigits.pop_back();
            ShowMinitelStatus(node, "Page: " + node.typedDigits);
            break;
        case 'H':
            Suite(node);
            break;
        case 'I':
            // The goodbye has to go out before the hang-up starts.
            ShowMinitelStatus(node, "Au revoir - " + BoardSettings.name);
            HangUp(node);
            break;
        default:
            break;
    }
}

void GoToMinitelPage(Node& node, int64_t page) {
    if (page < 0x100 || page > 0x8FF) return;
    // Asking for the page already shown adds no entry. Entries are four characters long, so the
    // cut at 200 falls between two of them and never splits one.
    if (page != node.page)
        node.pageHistory = PageNumberText(static_cast<int>(node.page)) + "," +
                           node.pageHistory.substr(0, kHistoryKeep);
    node.page = page;
    node.subpage = 0;
    node.typedDigits.clear();
    ShowMinitelPage(node);
}

void ShowMinitelPage(Node& node) {
    const int64_t count = LoadPageForDisplay(node.page, node.subpage, SharedPageBuffer, node.level);
    // The stored count and links are left alone here, so they still belong to the page that
    // remains on the screen.
    if (count <= 0) {
        ShowMinitelStatus(node, "Page " + PageNumberText(static_cast<int>(node.page)) +
                                    " indisponible / not here");
        return;
    }
    // The store falls back to subpage 0 for one it no longer has (a reload took it away).
    if (node.subpage >= count) node.subpage = 0;
    SendMinitelPage(node, SharedPageBuffer, MinitelStatusText(node, count));
    // Read by Suite for the last subpage and by CurrentStatus for the status line; the links below
    // are read by Envoi.
    node.vars["subs"] = std::to_string(count);
    for (size_t i = 0; i < SharedPageBuffer.fastext.size(); ++i)
        node.vars["link" + std::to_string(i)] = std::to_string(SharedPageBuffer.fastext[i]);
}

std::string MinitelStatusText(const Node& node, int64_t subpageCount) {
    // Cutting the name to 14 characters keeps the line short: with "12/34" as the subpage it comes
    // to 32 characters, within the 39 the status line shows.
    std::string text =
        FirstChars(BoardSettings.name, 14) + "  " + PageNumberText(static_cast<int>(node.page));
    if (subpageCount >= 2)
        text += " " + std::to_string(node.subpage + 1) + "/" + std::to_string(subpageCount);
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char clock[8];
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
    return text + "  " + clock;
}
