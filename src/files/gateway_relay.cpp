// The gateway's relay: the main-loop service that moves each link's bytes, the small telnet
// client between a board and the caller, the caller's keys and the way back. Shared by gateway
// calls and socket doors.
// Invariants: at most kRelayChunk bytes a link a pass, and nothing read while the caller has
// more than kCallerBacklog bytes unsent (the link's input is held meanwhile, so the far end is
// slowed by TCP instead of growing any buffer here).
#include <unistd.h>

#include <cstring>

#include "core/log.h"
#include "core/settings.h"
#include "core/utf8.h"
#include "files/doors.h"
#include "files/gateway.h"
#include "files/gateway_keys.h"
#include "platform/clock.h"
#include "platform/door_process.h"
#include "terminal/charset.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/telnet.h"

namespace {
// Moves bytes between each caller and the far end of that node's link, once per main-loop pass.
// PumpGatewayLinks walks the links and PumpLink takes one from connecting to connected, then reads
// what has arrived; GatewayTelnetInput strips and answers the telnet commands, and EmitBoardByte
// fits the remaining text to the caller's character set. In the other direction RelayGatewayKey
// sends keys through the link's unsent buffer, which keeps their order when the socket takes only
// part. Decoder state is stored in the link, so a command or character may be split between two
// reads. EndPassthrough closes the visit and returns the caller to a menu.
constexpr size_t kRelayChunk = 8192;
constexpr int64_t kCallerBacklog = 16384;
// Longer than the 12000 ms given to the connect itself, so a connect that times out normally
// reports through its done flag before this limit is reached.
constexpr int64_t kAnswerLimitMs = 15000;
constexpr int kListenerKindGateway = 1000;
constexpr uint8_t kCtrlRightBracket = 29;

// One buffer serves every link: the pump runs on the main thread and uses up one link's bytes
// before it reads the next link's.
uint8_t RelayBuffer[kRelayChunk];

// Only the bytes the socket accepted are removed. The rest waits for the next pass or the next
// send, and a link without a connection keeps its bytes untouched.
void FlushUnsent(GatewayLink& link) {
    if (link.unsent.empty() || !link.connection) return;
    const int64_t took = SendConnection(
        link.connection, reinterpret_cast<const uint8_t*>(link.unsent.data()), link.unsent.size());
    if (took > 0) link.unsent.erase(0, static_cast<size_t>(took));
}

// New bytes go behind those still waiting, so keys and telnet replies leave in the order they were
// queued.
void QueueRaw(GatewayLink& link, const std::string& bytes) {
    link.unsent += bytes;
    FlushUnsent(link);
}

void DidntAnswer(Node& node, GatewayLink& link) {
    node.passthrough = 0;
    // Copied first, since the reset clears boardName.
    const std::string name = link.boardName;
    ResetGatewayLink(link);
    PrintLine(node, "|12" + name + " didn't answer. Try again later.");
    PressAKey(node, kStateOtherBoards);
}

bool LinkStillTheCallers(const Node& node, const GatewayLink& link) {
    return node.inUse && !node.hangingUp && node.connection == link.ownerConnection &&
           node.connectedMs == link.ownerSince;
}

// A caller on a UTF-8 terminal (or the web terminal) takes a UTF-8 board's bytes as they are.
bool CallerTakesUtf8(const Node& node) {
    return node.charset == kCharsetUtf8 || node.connKind == kConnWebTerminal;
}

void PumpLink(Node& node, GatewayLink& link) {
    // Checked before anything else, so bytes meant for a caller who has left never reach the next
    // one on the same node. A door's process is ended here too, as nobody is left to use it.
    if (!LinkStillTheCallers(node, link)) {
        if (link.doorPid) KillDoorProcess(link.doorPid);
        ResetGatewayLink(link);
        return;
    }
    if (link.state == 1) {
        // No answer yet: the link waits until the limit passes. Giving up abandons the attempt,
        // and its thread then closes whatever it still connects.
        if (!link.attempt || !link.attempt->done.load(std::memory_order_acquire)) {
            if (TickMs() - link.startMs > kAnswerLimitMs) DidntAnswer(node, link);
            return;
        }
        int fd = -1;
        {
            std::lock_guard<std::mutex> hold(link.attempt->lock);
            fd = link.attempt->fd;
            // The descriptor is taken out of the attempt so that a later ResetGatewayLink closes
            // only the connection, not the same socket a second time.
            link.attempt->fd = -1;
        }
        link.connection = fd >= 0 ? AdoptConnectedSocket(fd, kListenerKindGateway) : 0;
        // When the socket layer doesn't adopt the descriptor, it is still owned here and has to be
        // closed.
        if (fd >= 0 && !link.connection) close(fd);
        if (!link.connection) {
            DidntAnswer(node, link);
            return;
        }
        link.state = 2;
        PrintLine(node, "|10Connected. |08(Ctrl-] comes back)");
        ResetAttributes(node);
        LogLine("node " + std::to_string(node.number) + ": " + node.handle +
                " went through the gateway to " + link.boardName);
    }
    if (link.state != 2) return;
    FlushUnsent(link);
    const int64_t backlog = PendingOutput(node) + QueuedSendBytes(node.connection);
    // Exactly 16384 waiting bytes still allow a read; 16385 hold the far end's input until a later
    // pass finds the caller caught up.
    if (backlog > kCallerBacklog) {
        HoldConnectionInput(link.connection, true);
        return;
    }
    HoldConnectionInput(link.connection, false);
    const int64_t got = ReadConnection(link.connection, RelayBuffer, kRelayChunk);
    // Returning after a read puts off the hang-up tests until nothing more arrives, so the far
    // end's last words are shown before the visit ends.
    if (got > 0) {
        GatewayTelnetInput(node, link, RelayBuffer, static_cast<size_t>(got));
        return;
    }
    if (ConnectionPeerClosed(link.connection)) {
        CloseConnection(link.connection);
        // Zeroed before EndPassthrough, whose flush and reset would otherwise use the closed
        // connection again.
        link.connection = 0;
        EndPassthrough(node, link.doorPid ? "it closed" : link.boardName + " hung up");
        return;
    }
    if (link.doorPid && !DoorProcessRunning(link.doorPid)) EndPassthrough(node, "it ended");
}

// Plain bytes collect in run and go out together. The run is flushed before each EmitChar,
// otherwise a converted character would overtake the text before it.
void EmitBoardByte(Node& node, GatewayLink& link, uint8_t b, std::string& run) {
    auto flush = [&] {
        if (!run.empty()) PushRun(node, run.data(), run.size());
        run.clear();
    };
    if (link.utf8) {
        if (CallerTakesUtf8(node)) {
            run.push_back(static_cast<char>(b));
            return;
        }
        if (link.utf8Expected > 0) {
            // Each continuation byte adds six bits: E2 82 AC starts as 2 with two bytes expected,
            // becomes 0x82, then 0x20AC, the euro sign, and is emitted when the count reaches 0.
            link.codePoint = (link.codePoint << 6) | (b & 0x3F);
            if (--link.utf8Expected == 0) {
                flush();
                EmitChar(node, static_cast<char32_t>(link.codePoint));
            }
            return;
        }
        // The lead byte tells how many bytes follow. A continuation byte arriving when none is
        // expected matches no branch and is dropped.
        if (b < 0x80) {
            run.push_back(static_cast<char>(b));
        } else if ((b & 0xE0) == 0xC0) {
            link.codePoint = b & 0x1F;
            link.utf8Expected = 1;
        } else if ((b & 0xF0) == 0xE0) {
            link.codePoint = b & 0x0F;
            link.utf8Expected = 2;
        } else if ((b & 0xF8) == 0xF0) {
            link.codePoint = b & 0x07;
            link.utf8Expected = 3;
        }
        return;
    }
    // ASCII is the same in both sets, and a CP437 caller can take the board's high bytes
    // unchanged; for other callers they are converted to Unicode one by one.
    if (b < 0x80 || node.charset == kCharsetCp437) {
        run.push_back(static_cast<char>(b));
        return;
    }
    flush();
    EmitChar(node, Cp437ToUnicode(b));
}

// Accepts the far end's echo and suppress-go-ahead, offers terminal type, window size and
// suppress-go-ahead, and refuses other options. WONT and DONT get no reply. The window size
// follows the WILL at once, as telnet expects.
void AnswerOption(Node& node, GatewayLink& link, uint8_t verb, uint8_t option) {
    if (verb == kTelnetWill) {
        const bool yes = option == kOptEcho || option == kOptSga;
        SendLinkTelnetCommand(link, yes ? kTelnetDo : kTelnetDont, option);
    } else if (verb == kTelnetDo) {
        const bool yes = option == kOptTerminalType || option == kOptNaws || option == kOptSga;
        SendLinkTelnetCommand(link, yes ? kTelnetWill : kTelnetWont, option);
        if (option == kOptNaws) SendTelnetWindowSize(node, link);
    }
}
}  // namespace

void GatewayTelnetInput(Node& node, GatewayLink& link, const uint8_t* bytes, size_t count) {
    std::string run;
    auto flush = [&] {
        if (!run.empty()) PushRun(node, run.data(), run.size());
        run.clear();
    };
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        // States: 0 text, 1 after IAC, 2 waiting for the option of a WILL, WONT, DO or DONT, 3
        // inside a subnegotiation, 4 after an IAC inside one.
        switch (link.telnetState) {
            case 0:
                if (b == kTelnetIac) {
                    link.telnetState = 1;
                } else {
                    EmitBoardByte(node, link, b, run);
                }
                break;
            case 1:
                if (b == kTelnetSb) {
                    link.telnetState = 3;
                    link.telnetOption = 0;
                } else if (b >= kTelnetWill && b <= kTelnetDont) {
                    link.telnetOption = b;
                    link.telnetState = 2;
                } else {
                    // A doubled IAC stands for one data byte of 255. Other two-byte commands are
                    // dropped without an answer.
                    if (b == kTelnetIac) run.push_back(static_cast<char>(kTelnetIac));
                    link.telnetState = 0;
                }
                break;
            case 2:
                flush();
                AnswerOption(node, link, static_cast<uint8_t>(link.telnetOption), b);
                link.telnetState = 0;
                break;
            case 3:
                if (b == kTelnetIac) {
                    link.telnetState = 4;
                } else if (b == kOptTerminalType) {
                    link.telnetOption = kOptTerminalType;
                }
                break;
            default:
                if (b == kTelnetSe) {
                    if (link.telnetOption == kOptTerminalType) {
                        std::string reply = {char(kTelnetIac), char(kTelnetSb),
                                             char(kOptTerminalType), 0};
                        // The terminal name follows the board's utf8 setting, not the caller's own
                        // terminal, because EmitBoardByte converts the text for the caller.
                        reply += link.utf8 ? "XTERM-256COLOR" : "ANSI";
                        reply += {char(kTelnetIac), char(kTelnetSe)};
                        QueueRaw(link, reply);
                    }
                    link.telnetOption = 0;
                    link.telnetState = 0;
                } else {
                    // The IAC did not end the subnegotiation, so its bytes go on being skipped.
                    link.telnetState = 3;
                }
                break;
        }
    }
    flush();
}

// A negative option sends a command of two bytes, without an option.
void SendLinkTelnetCommand(GatewayLink& link, int verb, int option) {
    std::string bytes = {char(kTelnetIac), char(verb)};
    if (option >= 0) bytes.push_back(static_cast<char>(option));
    QueueRaw(link, bytes);
}

// Each size is two bytes, high first, and a byte of 255 is doubled so it isn't read as a command:
// 80 by 25 gives 0 80 0 25, and a width of 255 gives 0 255 255.
void SendTelnetWindowSize(const Node& node, GatewayLink& link) {
    std::string bytes = {char(kTelnetIac), char(kTelnetSb), char(kOptNaws)};
    for (int64_t v : {node.cols, node.rows}) {
        const uint8_t high = static_cast<uint8_t>((v >> 8) & 0xFF), low = static_cast<uint8_t>(v);
        for (uint8_t part : {high, low}) {
            bytes.push_back(static_cast<char>(part));
            if (part == kTelnetIac) bytes.push_back(static_cast<char>(kTelnetIac));
        }
    }
    bytes += {char(kTelnetIac), char(kTelnetSe)};
    QueueRaw(link, bytes);
}

void SendToGatewayBoard(GatewayLink& link, const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<char>(bytes[i]));
        if (bytes[i] == kTelnetIac) out.push_back(static_cast<char>(kTelnetIac));
    }
    QueueRaw(link, out);
}

void PumpGatewayLinks() {
    // Runs before the early return, so ending processes are still looked after when no link is
    // claimed.
    ServiceEndingProcesses();
    if (!GatewayLinkClaimed) return;
    bool any = false;
    const int64_t last = LastNodeNumber();
    for (int64_t n = 1; n < kNodeSlots; ++n) {
        GatewayLink& link = GatewayLinks[n];
        if (link.state == 0) continue;
        // Noted before the link is pumped, so a link that ends in this pass keeps the flag set
        // until the next one finds no link left.
        any = true;
        if (n <= last) PumpLink(Nodes[n], link);
    }
    GatewayLinkClaimed = any;
}

void RelayGatewayKey(Node& node, uint8_t byte) {
    if (node.number <= 0 || node.number >= kNodeSlots) return;
    GatewayLink& link = GatewayLinks[node.number];
    // Tested before the state, so the caller can also give up while the call is still connecting.
    // Other keys typed before the connection is up are discarded.
    if (byte == kCtrlRightBracket) {
        EndPassthrough(node, link.doorPid ? "Ctrl-]" : "you came back");
        return;
    }
    if (link.state == 2) SendToGatewayBoard(link, &byte, 1);
}

// The door flag and the name are copied before the reset clears them; they choose the log line,
// the farewell and the menu the caller returns to. For a door, the reason goes only to the log.
void EndPassthrough(Node& node, const std::string& reason) {
    GatewayLink& link = GatewayLinks[node.number];
    const bool door = link.doorPid != 0;
    const std::string name = link.boardName;
    if (door) {
        KillDoorProcess(link.doorPid);
        LogLine("node " + std::to_string(node.number) + ": " + node.handle + " left door " + name +
                " (" + reason + ")");
    } else {
        LogLine("node " + std::to_string(node.number) + ": " + node.handle + " back from " + name +
                " (" + reason + ")");
    }
    // Flush what the caller typed last before letting go of the connection.
    FlushUnsent(link);
    ResetGatewayLink(link);
    node.passthrough = 0;
    ResetAttributes(node);
    SendNewLine(node);
    SendNewLine(node);
    if (door) {
        PrintLine(node, "|11** Back on " + BoardSettings.name + " **");
        PressAKey(node, kStateDoors);
    } else {
        PrintLine(node, "|11** Back on " + BoardSettings.name + " (" + reason + ") **");
        PressAKey(node, kStateOtherBoards);
    }
}
