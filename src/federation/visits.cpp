// The visits of visits.h, both ends.
#include "federation/visits.h"

#include "accounts/sysop_watch_filter.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/link_names.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "federation/orvlink_files.h"
#include "federation/visit_keys.h"
#include "games/boardgames/net_players.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "terminal/colour.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Runs game visits between two linked boards, holding both ends. At home, StartVisit sends
// "visit", ForwardVisitKey sends keys as "vin", and the "vout" that returns is filtered and pushed
// to the caller's terminal. On the visited board, StartVisitorNode sets up a node whose input
// comes from "vin" and whose output SendVisitorOutput drains. The home node keeps the visit's id
// in "ol", the visitor node in "olSid", and both keep the link slot in "olLink"; messages are
// matched to nodes by id and slot together. Either end finishes with "vend", and CheckVisits ends
// visits whose link or game has gone.
bool BoardNetworkOn = false;

namespace {

constexpr size_t kVoutBytes = 24000;
constexpr uint8_t kBackKey = 29;  // Ctrl-]

struct VisitGame {
    char letter;
    const char* name;
    int64_t state;
    bool needsAnsi80x24;
};
// The games a visitor may play, in the order of the info event's "RBWTKH"; any other letter
// has no game here.
constexpr VisitGame kVisitGames[] = {
    {'R', "Zazi Rarirav", kStateGridRunners, true},
    {'B', "Daruvived", kStateDaruvived, true},
    {'W', "Varidada", kStateVaridada, false},
    {'T', "Zuravirad", kStateZuravirad, false},
    {'K', "Kingdoms", kStateKingdoms, false},
    {'H', "Hangman", kStateHangman, false},  // not Guess the Number: it is no visitors' game
};

// What a visited board sends reaches the caller's terminal without strings or queries that
// would drive it; one filter per home node, as a sequence may span messages.
WatchFilter VisitFilters[kNodeSlots];

// The match is exact, so callers pass upper-case letters. The result points into the constant
// table and stays valid; it is null for an unknown letter or a text that isn't one character long.
const VisitGame* GameOf(const std::string& letter) {
    if (letter.size() != 1) return nullptr;
    for (const VisitGame& g : kVisitGames)
        if (g.letter == letter[0]) return &g;
    return nullptr;
}

int SlotOf(const Node& node) {
    return static_cast<int>(VarInt(node, "olLink"));
}

bool SlotLinked(int slot) {
    // Slots count from 1. The range is tested first so that BoardLinkSlots is not read outside it.
    return slot >= 1 && slot <= kBoardLinkSlots && BoardLinkSlots[slot].state == kLinkLinked;
}

// The id was chosen by the other board, so two links could use the same one; matching the slot as
// well keeps a link to its own visits.
Node* VisitorNodeOf(int slot, const std::string& id) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& n = Nodes[i];
        if (n.inUse && n.connKind == kConnVisitor && Var(n, "olSid") == id && SlotOf(n) == slot)
            return &n;
    }
    return nullptr;
}

Node* HomeNodeOf(int slot, const std::string& id) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& n = Nodes[i];
        // Nodes that aren't away have an empty "ol"; without the first test a message lacking an
        // id would match one of them.
        if (n.inUse && !Var(n, "ol").empty() && Var(n, "ol") == id && SlotOf(n) == slot) return &n;
    }
    return nullptr;
}

void SendVend(int slot, const std::string& sid, const std::string& why) {
    SendLinkMessage(slot, "vend", JsonTextMember("sid", sid) + "," + JsonTextMember("why", why));
}

// An out-of-range value is replaced, not clamped: a width of 300 becomes 80, not 250.
int64_t Within(int64_t v, int64_t low, int64_t high, int64_t otherwise) {
    return v < low || v > high ? otherwise : v;
}

void StartVisitorNode(int slot, const LinkMessage& m) {
    const std::string sid = FirstChars(m.Text("sid"), 40);
    const std::string who = FirstChars(CleanLinkName(m.Text("who")), 30);
    const std::string game = UpperAscii(FirstChars(m.Text("game"), 1));
    // Without an id there is no visit to answer about, so these cases end silently. "@" is refused
    // in the name because the handle below uses it to join the caller's name to the board's.
    if (sid.empty() || who.empty() || who.find('@') != std::string::npos) return;
    const std::string letters = kVisitGameLetters;
    // The letter must be both on offer and in the table, since GoToState below needs the table's
    // state.
    if (game.empty() || letters.find(game) == std::string::npos || !GameOf(game)) {
        SendVend(slot, sid, "there's no such game to visit here");
        return;
    }
    const std::string peer = BoardLinkSlots[slot].peerName;
    Node* node = AllocateNode(kConnVisitor, 0, "orvlink:" + peer, "Orvlink");
    if (!node) {
        SendVend(slot, sid, OrvlinkSettings.name + " is full just now");
        return;
    }
    Node& n = *node;
    // The id and slot go in before anything is printed or any state entered: SendVisitorOutput and
    // the ending code read them to address the home board.
    n.vars["olSid"] = sid;
    n.vars["olLink"] = std::to_string(slot);
    n.vars["olGame"] = game;
    n.cols = Within(m.Int("cols"), 20, 250, 80);
    n.rows = Within(m.Int("rows"), 10, 100, 24);
    n.charset = Within(m.Int("cs"), 0, 2, 0);
    n.ansi = m.Text("ansi") == "1" ? 1 : 0;
    n.family = m.Int("tm");
    n.colourCap = Within(m.Int("depth"), 0, 2, 0);
    n.colourOn = m.Text("colour") == "1" ? 1 : 0;
    // Hotkeys stay on unless the message says "0", while ANSI and colour stay off unless it says
    // "1".
    n.hotkeys = m.Text("hot") == "0" ? 0 : 1;
    n.coloursPref = 0;
    ApplyColourDepth(n);
    // The board's name in the handle keeps callers of the same name from different boards apart,
    // and the player id is derived from the whole handle.
    n.handle = who + "@" + peer;
    n.userId = NetPlayerId(n.handle);
    n.level = BoardSettings.new_user_level;
    n.loginMs = TickMs();
    n.lastInputMs = TickMs();
    n.dailyMinutes = 0;
    const std::string number = std::to_string(n.number);
    LogLine("node " + number + ": " + n.handle + " visiting " + GameNameOfLetter(game) +
            " over Orvlink");
    NotifyAll("|11** |15" + SafeWrittenText(n.handle) +
                  "|11 is visiting over the Orvlink, on node " + number + " |11**",
              n.number);
    PrintLine(n, "|11Welcome to |15" + OrvlinkSettings.name + "|11, " + SafeWrittenText(who) +
                     ". |08(Ctrl-] goes back to " + SafeWrittenText(peer) + ")");
    GoToState(n, GameStateOfLetter(game));
}

std::string Decoded(const LinkMessage& m) {
    std::string bytes;
    // Text that doesn't decode counts as no bytes at all, and both callers then drop the message.
    if (!Base64Decode(m.Text("d"), bytes)) bytes.clear();
    return bytes;
}

}  // namespace

std::string GameNameOfLetter(const std::string& letter) {
    const VisitGame* g = GameOf(letter);
    return g ? g->name : "";
}

int64_t GameStateOfLetter(const std::string& letter) {
    const VisitGame* g = GameOf(letter);
    return g ? g->state : 0;
}

bool GameNeedsAnsi80x24(const std::string& letter) {
    const VisitGame* g = GameOf(letter);
    return g && g->needsAnsi80x24;
}

void HandleVisitMessage(int slot, const std::string& kind, const LinkMessage& m) {
    const std::string id = m.Text("sid");
    if (kind == "visit") {
        StartVisitorNode(slot, m);
    } else if (kind == "vin") {
        Node* node = VisitorNodeOf(slot, id);
        const std::string bytes = node ? Decoded(m) : "";
        if (!node || bytes.empty()) return;
        node->lastInputMs = TickMs();
        for (unsigned char b : bytes) {
            // The visit may end on any byte (the game left): the rest go nowhere.
            if (!node->inUse || node->hangingUp || Var(*node, "olSid") != id) return;
            DecodeInputByte(*node, b);
        }
    } else if (kind == "vout") {
        Node* node = HomeNodeOf(slot, id);
        const std::string bytes = node ? Decoded(m) : "";
        if (!node || bytes.empty()) return;
        // The filter belongs to the home node and keeps its state between messages, so a sequence
        // cut in two by a message boundary is still recognised.
        const std::string shown = VisitFilters[node->number].Filter(bytes);
        PushBytes(*node, reinterpret_cast<const uint8_t*>(shown.data()), shown.size());
        // Output from the game counts as activity as well, so a caller who only watches isn't
        // taken for idle while it keeps coming.
        node->lastInputMs = TickMs();
    } else if (kind == "vend") {
        // Either end may send "vend", so the id is looked up in both roles. The visitor node is
        // closed with tell false, as the sender already knows the visit is over and needs no
        // "vend" back.
        if (Node* home = HomeNodeOf(slot, id)) EndVisitAtHome(*home, FirstChars(m.Text("why"), 80));
        if (Node* visitor = VisitorNodeOf(slot, id)) EndVisitorNode(*visitor, "", false);
    }
}

// The slot must be that of a linked board, as PickGame checks. No answer is awaited: the node is
// away as soon as "ol" is set, and a refusal such as a full board comes back as "vend", which ends
// the visit through EndVisitAtHome.
void StartVisit(Node& node, int slot, const std::string& board, const std::string& letter) {
    node.vars["ol"] = NewLinkNonce();
    node.vars["olLink"] = std::to_string(slot);
    node.vars["olBbs"] = board;
    // A sequence left unfinished by the last visit on this node must not swallow the start of this
    // one.
    VisitFilters[node.number].Reset();
    PrintLine(node, "|11Off to |15" + SafeWrittenText(board) +
                        "|11 over the Orvlink. |08Ctrl-] comes back.");
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " visiting " + board +
            " for " + GameNameOfLetter(letter));
    SendLinkMessage(
        slot, "visit",
        JsonTextMember("sid", node.vars["ol"]) + "," + JsonTextMember("who", node.handle) + "," +
            JsonTextMember("game", letter) + "," + JsonNumberMember("cols", node.cols) + "," +
            JsonNumberMember("rows", node.rows) + "," + JsonNumberMember("cs", node.charset) + "," +
            JsonNumberMember("ansi", node.ansi ? 1 : 0) + "," +
            JsonNumberMember("tm", node.family) + "," + JsonNumberMember("depth", node.colourMode) +
            "," + JsonNumberMember("colour", node.colourOn ? 1 : 0) + "," +
            JsonNumberMember("hot", node.hotkeys ? 1 : 0));
    node.state = kStateOrvlinkVisit;
    node.step = kStepKey;
}

void ForwardVisitKey(Node& node, uint8_t byte) {
    const int slot = SlotOf(node);
    const std::string sid = Var(node, "ol");
    // The Enter that started the visit may come as CR LF: its LF belongs to this board's
    // prompt, and the game would take it for a key of its own.
    const bool afterCr = node.lastWasCr != 0;
    // Cleared on the first byte and not set again here, so just one LF directly after the starting
    // Enter is dropped; a later CR LF goes to the game whole.
    node.lastWasCr = 0;
    if (afterCr && byte == '\n') return;
    if (byte == kBackKey) {
        SendVend(slot, sid, "back");
        // Home returns at once without waiting for the other board. The empty reason leaves the
        // "Back on" line without a bracket.
        EndVisitAtHome(node, "");
        return;
    }
    SendLinkMessage(
        slot, "vin",
        JsonTextMember("sid", sid) + "," + JsonTextMember("d", Base64OfBytes(&byte, 1)));
}

void SendVisitorOutput(Node& node) {
    // outSent to outLen is what still waits. With 50,000 bytes waiting, three calls send 24,000,
    // 24,000 and 2,000; the last one finds everything sent and sets both counters to 0, so the
    // buffer is filled from its start again.
    if (node.outLen <= node.outSent) return;
    const size_t count =
        std::min<size_t>(kVoutBytes, static_cast<size_t>(node.outLen - node.outSent));
    SendLinkMessage(SlotOf(node), "vout",
                    JsonTextMember("sid", Var(node, "olSid")) + "," +
                        JsonTextMember("d", Base64OfBytes(node.outBuf.data() + node.outSent,
                                                          static_cast<int64_t>(count))));
    node.outSent += static_cast<int64_t>(count);
    if (node.outSent >= node.outLen) node.outSent = node.outLen = 0;
}

void EndVisitOnClose(Node& node) {
    // A visitor node whose end was already told is left out here, so the home board gets no second
    // "vend".
    if (node.connKind == kConnVisitor && Var(node, "olDone").empty() &&
        !Var(node, "olSid").empty()) {
        SendVisitorOutput(node);
        SendVend(SlotOf(node), Var(node, "olSid"), "the node closed");
    } else if (!Var(node, "ol").empty()) {
        SendVend(SlotOf(node), Var(node, "ol"), "hung up");
    }
}

void EndVisitorNode(Node& node, const std::string& why, bool tell) {
    if (tell) {
        SendVisitorOutput(node);
        SendVend(SlotOf(node), Var(node, "olSid"), why);
    }
    // Set before CloseNode, because EndVisitOnClose would otherwise tell the home board again.
    node.vars["olDone"] = "1";
    CloseNode(node);
}

bool VisitorLeavesGame(Node& node, int64_t state) {
    // Only these two states mean that the game was left; a visitor moving between other states
    // carries on.
    if (node.connKind != kConnVisitor || (state != kStateMainMenu && state != kStateDoors))
        return false;
    if (Var(node, "olDone").empty()) {
        // Told now and closed on its next step: bytes still on their way reach no screen.
        SendVisitorOutput(node);
        SendVend(SlotOf(node), Var(node, "olSid"), "you left the game");
        node.vars["olDone"] = "1";
    }
    // Runs even when the end was told earlier, and the result is still true, so the menu isn't
    // entered in that case either.
    HangUp(node);
    return true;
}

void CheckVisits() {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& n = Nodes[i];
        if (!n.inUse) continue;
        if (n.connKind == kConnVisitor && !Var(n, "olSid").empty()) {
            // With the link down nobody can be told, so the visit is marked done and the node
            // closed without a "vend".
            if (!SlotLinked(SlotOf(n))) {
                n.vars["olDone"] = "1";
                CloseNode(n);
            } else if (Var(n, "olDone").empty() &&
                       (n.state == kStateDoors || n.state == kStateMainMenu || n.hangingUp)) {
                EndVisitorNode(n, "you left the game", true);
            }
        } else if (!Var(n, "ol").empty() && !SlotLinked(SlotOf(n))) {
            EndVisitAtHome(n, "the link went down");
        }
    }
}

void EndVisitAtHome(Node& node, const std::string& why) {
    // Copied before the variables go, as the "Back on" line still names the board. Erasing "ol" is
    // what brings the node home: late "vout" messages no longer find it.
    const std::string board = Var(node, "olBbs");
    node.vars.erase("ol");
    node.vars.erase("olLink");
    node.vars.erase("olBbs");
    // The game may have stopped with the cursor hidden or a colour set, so both are restored
    // before this board prints.
    SetCursorVisible(node, true);
    ResetAttributes(node);
    SendNewLine(node);
    SendNewLine(node);
    PrintLine(node, "|11Back on |15" + BoardSettings.name + "|11 from " + SafeWrittenText(board) +
                        "." +
                        (why.empty() || why == "back" ? "" : " |08(" + SafeWrittenText(why) + ")"));
    PressAKey(node, kStateOrvlink);
}

// The away state draws nothing and takes no decoded keys: the screen comes from "vout", and raw
// bytes go out through ForwardVisitKey.
void ShowVisitAway(Node&) {}
void VisitAwayInput(Node&, const std::string&) {}
