// The gateway's board list, its "Other BBSes" screen and the connect thread. The relay, the
// telnet client and the way back are in gateway_relay.cpp.
#include "files/gateway.h"

#include <unistd.h>

#include <thread>

#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "platform/socket_wait.h"
#include "platform/tcp_connect.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Reads the list of other boards, shows it as a numbered screen and turns a caller's choice into
// an outgoing call. The choice fills the node's link and starts a detached thread, so the main
// loop goes on while the connect blocks. The thread hands its result back through the shared
// attempt: first the descriptor under the lock, then the done flag. From then on PumpGatewayLinks
// finds the link in its connecting state and finishes or drops the call.
std::vector<GatewayBoard> GatewayBoards;
// Indexed by node number. Slot 0 stays idle, since node numbers start at 1.
GatewayLink GatewayLinks[kNodeSlots];
bool GatewayLinkClaimed = false;

namespace {
constexpr int kConnectTimeoutMs = 12000;

}  // namespace

// Fields are taken from the end, so a name may hold commas: "Red, Blue,host,2323,utf8" loses utf8,
// then 2323, then host, and the rest is joined again as "Red, Blue". The three-field test comes
// after the utf8 mark is removed, so "Red,host,utf8" is refused.
bool ParseGatewayBoard(const std::string& value, GatewayBoard& board) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        fields.push_back(value.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    board = {};
    const std::string last = LowerAscii(TrimSpaces(fields.back()));
    if (last == "utf8" || last == "utf-8") {
        board.utf8 = true;
        fields.pop_back();
    }
    if (fields.size() < 3) return false;
    const std::string portText = TrimSpaces(fields.back());
    fields.pop_back();
    const int64_t port = LeadingInteger(portText);
    // A port outside 1 to 65535 falls back to 23, the telnet port.
    board.port = port > 0 && port <= 65535 ? port : 23;
    board.host = TrimSpaces(fields.back());
    fields.pop_back();
    std::string name;
    for (size_t i = 0; i < fields.size(); ++i) name += (i ? "," : "") + fields[i];
    board.name = CleanUtf8(TrimSpaces(name));
    return true;
}

// The list is cleared first, so settings that can't be opened leave no boards. Key names are not
// looked at; the order of the values gives the numbers on the screen, and values that don't parse
// take no number.
void ReadGatewaySettings() {
    GatewayBoards.clear();
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("gateway")) {
            RewindIniKeys();
            while (NextIniKey()) {
                GatewayBoard board;
                if (ParseGatewayBoard(IniKeyValue(), board)) GatewayBoards.push_back(board);
            }
        }
        CloseIni();
    }
    if (!GatewayBoards.empty())
        LogLine("gateway: " + std::to_string(GatewayBoards.size()) + " other boards to call");
}

bool GatewayBoardsListed() {
    return !GatewayBoards.empty();
}

std::string GatewayVisitName(const Node& node) {
    if (node.number <= 0 || node.number >= kNodeSlots) return {};
    return GatewayLinks[node.number].boardName;
}

// The abandoned mark and the descriptor change under the attempt's lock, so either this call
// closes a finished descriptor or the thread closes a late one, never both. Copy out boardName or
// any other field still needed before calling, because all but the attempt is zeroed.
void ResetGatewayLink(GatewayLink& link) {
    if (link.attempt) {
        std::lock_guard<std::mutex> hold(link.attempt->lock);
        link.attempt->abandoned = true;
        if (link.attempt->fd >= 0) close(link.attempt->fd);
        link.attempt->fd = -1;
    }
    if (link.connection) CloseConnection(link.connection);
    // The attempt stays known (let go) so that a new call waits for its thread to end.
    std::shared_ptr<GatewayAttempt> attempt = std::move(link.attempt);
    link = GatewayLink{};
    link.attempt = std::move(attempt);
}

// The connect time is kept beside the connection so that LinkStillTheCallers can tell two callers
// apart even if both had the same connection value.
void ClaimGatewayLink(GatewayLink& link, const Node& node) {
    link.ownerConnection = node.connection;
    link.ownerSince = node.connectedMs;
    GatewayLinkClaimed = true;
}

bool IsGatewayConnection(Connection connection) {
    // Idle links hold connection 0, so without this test a 0 would match them.
    if (connection <= 0) return false;
    for (const GatewayLink& link : GatewayLinks)
        if (link.connection == connection) return true;
    return false;
}

// Runs off the main thread and takes the shared pointer by value, which keeps the attempt alive
// after the link has dropped it.
void ConnectGatewayBoard(std::shared_ptr<GatewayAttempt> attempt) {
    const int fd =
        ConnectTcpIpv4(attempt->host, static_cast<int>(attempt->port), kConnectTimeoutMs);
    {
        std::lock_guard<std::mutex> hold(attempt->lock);
        if (attempt->abandoned) {
            if (fd >= 0) close(fd);
        } else {
            attempt->fd = fd;
        }
    }
    // Set last, with release order, so that whoever sees done with an acquire load also sees the
    // final descriptor. A failed connect sets it too, leaving the descriptor at -1.
    attempt->done.store(true, std::memory_order_release);
    WakeMainLoop();
}

void ShowOtherBoards(Node& node) {
    ShowTitleBar(node, "Other BBSes");
    if (GatewayBoards.empty()) {
        PrintLine(node, "|07There are no other boards to go to from here yet.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    PrintLine(node,
              "|07Go to another board without hanging up; |15Ctrl-]|07 brings you back here.");
    PrintLine(node, "");
    for (size_t i = 0; i < GatewayBoards.size(); ++i) {
        const GatewayBoard& b = GatewayBoards[i];
        std::string number = std::to_string(i + 1);
        if (number.size() < 2) number = " " + number;
        // The longest port text, ":65535", is six characters, so the cut loses no digit.
        std::string port = b.port == 23 ? "" : (":" + std::to_string(b.port)).substr(0, 6);
        PrintLine(node, " |14" + number + "  |15" + FitChars(b.name, 32) + " |08" + b.host + port);
    }
    PrintLine(node, "");
    AskLine(node, "|07Which one? |08(Enter to go back) |15", kStateOtherBoards, 3, "");
}

void HandleOtherBoardChoice(Node& node, const std::string& line) {
    const std::string typed = TrimSpaces(line);
    const int64_t choice = typed.empty() ? 0 : TypedNumber(typed);
    // With three boards listed, 1 to 3 place a call; an empty line counts as 0 and, like 4, leads
    // back to the main menu.
    if (choice < 1 || choice > static_cast<int64_t>(GatewayBoards.size())) {
        GoToState(node, kStateMainMenu);
        return;
    }
    GatewayLink& link = GatewayLinks[node.number];
    // ResetGatewayLink keeps a dropped attempt for this test: while its thread runs no new call
    // starts, so a node has at most one connect thread.
    if (link.attempt && !link.attempt->done.load(std::memory_order_acquire)) {
        PrintLine(node, "|12The last call is still being made: try again in a few seconds.");
        PressAKey(node, kStateOtherBoards);
        return;
    }
    const GatewayBoard& board = GatewayBoards[choice - 1];
    ResetGatewayLink(link);
    link.boardName = board.name;
    link.host = board.host;
    link.port = board.port;
    link.utf8 = board.utf8;
    link.state = 1;
    link.startMs = TickMs();
    ClaimGatewayLink(link, node);
    auto attempt = std::make_shared<GatewayAttempt>();
    attempt->host = board.host;
    attempt->port = board.port;
    link.attempt = attempt;
    node.passthrough = 1;
    node.state = kStatePassthrough;
    node.step = kStepNone;
    PrintLine(node, "|07Calling |15" + board.name + "|07 (" + board.host + ") ...");
    try {
        // If no thread can be started, the attempt is marked done with its descriptor still -1,
        // which PumpLink treats like a failed connect.
        std::thread(ConnectGatewayBoard, attempt).detach();
    } catch (const std::exception&) {
        attempt->done.store(true, std::memory_order_release);  // the pump reports no answer
    }
}
