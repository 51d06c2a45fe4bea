// The lines of a link: sending, the byte framing (one JSON object per LF-ended line, at most
// 65,535 bytes), the hello/auth handshake over the shared secret, and the dispatch and relay
// of what arrives, each network event acted on once however many paths bring it.
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "federation/board_network.h"
#include "federation/link_names.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "federation/visits.h"
#include "games/boardgames/net_board_game.h"
#include "platform/clock.h"
#include "platform/crypto.h"

namespace {

// A line that the send queue couldn't take whole is dropped rather than sent in part, which
// would break the framing for every line after it.
constexpr int64_t kSendQueueRoom = 3 * 1024 * 1024;

bool ValidSlot(int slot) {
    return slot >= 1 && slot <= kBoardLinkSlots;
}

void HandshakeLine(int slot, const std::string& kind, const LinkMessage& m) {
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if (kind == "hello") {
        s.peerName = FirstChars(m.Text("bbs"), 40);
        s.peerNonce = m.Text("nonce");
        // The name is judged as it will be kept: cleaned.
        const std::string kept = CleanLinkName(s.peerName);
        if (kept.empty() || SameBoardName(kept, CleanLinkName(OrvlinkSettings.name)) ||
            Utf8Length(s.peerNonce) < 16) {
            CloseBoardLink(slot, "a bad hello");
            return;
        }
        if (s.state < kLinkHelloSent) SendLinkHello(slot);
        SendLinkLine(slot, "{\"t\":\"auth\"," +
                               JsonTextMember("mac", LinkMac(s.peerNonce, OrvlinkSettings.name)) +
                               "}");
        return;
    }
    if (kind == "auth") {
        const std::string mac = m.Text("mac");
        const std::string want = s.peerName.empty() ? "" : LinkMac(s.ourNonce, s.peerName);
        if (!want.empty() && mac.size() == want.size() && ConstantTimeEqual(mac, want)) {
            s.authenticated = 1;
            s.state = kLinkLinked;
            // The mac is over the name as sent; what is kept and shown is the name cleaned.
            s.peerName = CleanLinkName(s.peerName);
            LogLine("orvlink: linked to " + s.peerName);
            NoteLinkUp();
            SendOpenNetGamesOf(s.peerName);
            return;
        }
        CloseBoardLink(slot, "the wrong secret");
        return;
    }
    CloseBoardLink(slot, "not authenticated");
}

}  // namespace

void (*LinkLineSentHook)(int slot, const std::string& line) = nullptr;

bool SameBoardName(const std::string& a, const std::string& b) {
    return LowerAscii(a) == LowerAscii(b);
}

std::string LinkHex(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

std::string NewLinkNonce() {
    std::string bytes = RandomBytes(16);
    // The generator failing is no reason to send a guessable nonce: the tick stands in only
    // to keep ids apart, and such a link's handshake simply proves nothing new.
    if (bytes.size() != 16) bytes = Sha256(std::to_string(TickUs())).substr(0, 16);
    return LinkHex(bytes);
}

std::string LinkMac(const std::string& nonce, const std::string& name) {
    return LinkHex(Sha256(OrvlinkSettings.secret + ":" + nonce + ":" + name));
}

void SendLinkLine(int slot, const std::string& text) {
    if (!ValidSlot(slot)) return;
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if (!s.connection) return;
    if (LinkLineSentHook) LinkLineSentHook(slot, text);
    const std::string line = text + "\n";
    if (QueuedSendBytes(s.connection) + static_cast<int64_t>(line.size()) <= kSendQueueRoom)
        SendConnectionText(s.connection, line);
    s.lastSentMs = TickMs();
}

void SendLinkHello(int slot) {
    if (!ValidSlot(slot)) return;
    BoardLinkSlot& s = BoardLinkSlots[slot];
    s.ourNonce = NewLinkNonce();
    s.state = kLinkHelloSent;
    SendLinkLine(slot, "{\"t\":\"hello\"," + JsonTextMember("bbs", OrvlinkSettings.name) + "," +
                           JsonTextMember("v", kSoftwareVersion) + "," +
                           JsonTextMember("nonce", s.ourNonce) + "}");
}

void FeedLinkBytes(int slot, const uint8_t* bytes, size_t count) {
    if (!ValidSlot(slot)) return;
    BoardLinkSlot& s = BoardLinkSlots[slot];
    if (s.lineBuffer.size() < kLinkLineMax + 1) s.lineBuffer.resize(kLinkLineMax + 1);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == '\n') {
            if (s.lineLength > 0) {
                const char* start = reinterpret_cast<const char*>(s.lineBuffer.data());
                std::string_view raw(start, static_cast<size_t>(s.lineLength));
                const size_t nul = raw.find('\0');
                if (nul != std::string_view::npos) raw = raw.substr(0, nul);
                const std::string line = CleanUtf8(raw);
                s.lineLength = 0;
                HandleLinkLine(slot, line);
                // The line may have closed the link: what follows it is not read.
                if (!s.connection) return;
            }
            continue;
        }
        if (s.lineLength > static_cast<int64_t>(kLinkLineMax) - 1) {
            CloseBoardLink(slot, "a line too long");
            return;
        }
        s.lineBuffer[static_cast<size_t>(s.lineLength++)] = b;
    }
}

void HandleLinkLine(int slot, const std::string& line) {
    if (!ValidSlot(slot)) return;
    LinkMessage m;
    if (!ParseLinkMessage(line, m)) return;
    BoardLinkSlot& s = BoardLinkSlots[slot];
    const std::string kind = m.Text("t");
    s.lastReceivedMs = TickMs();
    if (!s.authenticated) {
        HandshakeLine(slot, kind, m);
        return;
    }
    if (kind == "ping") return;
    if (kind == "visit" || kind == "vin" || kind == "vout" || kind == "vend") {
        HandleVisitMessage(slot, kind, m);
        return;
    }
    const std::string id = m.Text("id");
    if (id.empty() || SeenEventIds.count(id)) return;
    SeenEventIds[id] = TickMs();
    const std::string origin = CleanLinkName(FirstChars(m.Text("bbs"), 40));
    if (SameBoardName(origin, CleanLinkName(OrvlinkSettings.name))) return;
    RelayLinkLine(line, slot);
    DispatchLinkEvent(kind, origin, m);
}

void RelayLinkLine(const std::string& line, int fromSlot) {
    for (int s = 1; s <= kBoardLinkSlots; ++s) {
        if (s == fromSlot) continue;
        const BoardLinkSlot& slot = BoardLinkSlots[s];
        if (slot.state == kLinkLinked && slot.authenticated) SendLinkLine(s, line);
    }
}

void BroadcastLinkEvent(const std::string& kind, const std::string& members) {
    if (!OrvlinkSettings.on) return;
    const std::string id = NewLinkNonce();
    SeenEventIds[id] = TickMs();
    RelayLinkLine("{" + JsonTextMember("t", kind) + "," + JsonTextMember("id", id) + "," +
                      JsonTextMember("bbs", OrvlinkSettings.name) + "," + members + "}",
                  0);
}

void SendLinkMessage(int slot, const std::string& kind, const std::string& members) {
    if (!ValidSlot(slot) || BoardLinkSlots[slot].state != kLinkLinked) return;
    SendLinkLine(slot, "{" + JsonTextMember("t", kind) + "," + members + "}");
}
