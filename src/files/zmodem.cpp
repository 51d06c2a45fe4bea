// ZMODEM: the byte parser, the header table, subpackets, the streaming sender and the
// time-out table. Every end goes through FinishTransfer.
#include "files/zmodem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/database.h"
#include "core/node.h"
#include "core/text.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "files/xmodem.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "terminal/output.h"

namespace {

// These values travel as the first byte of a header, so they are fixed by the protocol and can't
// be renumbered.
enum : uint8_t {
    kZrqinit = 0,
    kZrinit = 1,
    kZsinit = 2,
    kZack = 3,
    kZfile = 4,
    kZskip = 5,
    kZnak = 6,
    kZabort = 7,
    kZfin = 8,
    kZrpos = 9,
    kZdata = 10,
    kZeof = 11,
    kZferr = 12,
    kZcan = 16
};
// ZDLE is the same byte as CAN, so ZmodemReceiveByte has to tell an escape from a cancel by
// counting how many come in a row.
constexpr uint8_t kZpad = '*', kZdle = 0x18, kXon = 0x11;
// Subpacket end markers: kZcrce ends the frame without an answer, kZcrcg goes on without one,
// kZcrcq goes on but wants a ZACK, and kZcrcw ends the frame and wants an answer.
// ZmodemReceiveByte tests them as one range, so they must stay consecutive.
constexpr uint8_t kZcrce = 'h', kZcrcg = 'i', kZcrcq = 'j', kZcrcw = 'k';
constexpr size_t kSubpacketMax = 8192;
constexpr int64_t kStreamBacklog = 16383;
// What the fills of one pass push at most (each may pass its mark by one escaped subpacket):
// the node's own send budget a pass, so the others' passes stay short.
constexpr int64_t kStreamPassBudget = 224 * 1024;

// The order matters: CheckHeader takes kReceiveInit and above as receiving, and AbortZmodem drains
// the line for kReceiveInit through kReceiveEof. A new role has to go on the right side of those
// bounds.
enum Role : int {
    kNone = 0,
    kSendInit,
    kSendFileInfo,
    kSendData,
    kSendEof,
    kSendFin,
    kReceiveInit,
    kReceiveFileInfo,
    kReceiveData,
    kReceiveEof,
    // ZFIN answered: the sender's closing "OO" is taken here for up to a second, so it
    // reaches neither the Press a key nor the next prompt.
    kReceiveClosing,
    // "OO" sent: the CR and 0x8A that end the receiver's hex ZFIN are still to come; they are
    // taken here (a quarter second at most) so they don't answer the Press a key.
    kSendClosing,
    // An upload aborted by the board: the sender's data still on its way is taken here until
    // the line has been quiet for a second (ten seconds at most), then the transfer ends.
    kReceiveAborting
};
constexpr int64_t kAbortQuietMs = 1000, kAbortDrainMs = 10000, kStalledStreamMs = 60000;

// The state of one node's transfer, replaced as a whole by StartZmodemSend and StartZmodemReceive
// so that nothing of an earlier transfer, such as a half-read header, carries over.
struct ZmodemSession {
    int role = kNone;
    bool useCrc32 = false;
    // 0 looks for a pad, 1 has seen one, 2 expects the header format, 3 gathers hex digits, 4 a
    // binary header, 5 subpacket data and 6 the subpacket's CRC.
    int parseState = 0;
    bool zdlePending = false;
    int canCount = 0;
    uint8_t headerFormat = 0;
    size_t headerLength = 0;
    // Type, four data bytes, then two CRC bytes or four: nine at the most.
    uint8_t header[9] = {};
    size_t headerCount = 0;
    std::string hexDigits;
    uint8_t frameType = 0;
    // Taken from the header that announced the subpacket, since the CRC width follows that
    // header's format and not useCrc32, which is for what the board sends.
    bool subpacketCrc32 = false;
    std::vector<uint8_t> buffer;
    uint8_t frameEnd = 0;
    uint8_t crcBytes[4] = {};
    size_t crcCount = 0, crcExpected = 0;
    // Set after a gap or a damaged data subpacket: data is still parsed but dropped, until a ZDATA
    // header arrives at the offset wanted.
    bool discarding = false;
    // Unanswered repeats since the last good header, which sets it back to 0; in kReceiveClosing
    // it counts the letters of the closing "OO" instead.
    int retries = 0;
    int64_t lastMs = 0;
    std::string abortMessage;  // kReceiveAborting: the message the transfer ends with
};

ZmodemSession Sessions[kNodeSlots];

ZmodemSession& Of(const Node& node) {
    // A number outside the table falls back to slot 0, which keeps the index in range.
    return Sessions[node.number >= 0 && node.number < kNodeSlots ? node.number : 0];
}

// Type and data go out as ten hex digits and the CRC-16 as four more, high byte first. A ZRQINIT
// with zero data has CRC 0, so it is "**", ZDLE, "B", fourteen "0" digits, CR, 0x8A and XON.
void SendHexHeader(Node& node, uint8_t type, const uint8_t data[4]) {
    static const char kHex[] = "0123456789abcdef";
    uint8_t h[5] = {type, data[0], data[1], data[2], data[3]};
    uint16_t crc = Crc16Xmodem(h, 5, 0);
    // The literal is split because "\x18B" in one piece would be read as a single hex escape that
    // swallows the B.
    std::string out =
        "**\x18"
        "B";
    auto hex = [&](uint8_t v) {
        out += kHex[v >> 4];
        out += kHex[v & 15];
    };
    for (uint8_t v : h) hex(v);
    hex(static_cast<uint8_t>(crc >> 8));
    hex(static_cast<uint8_t>(crc & 255));
    out += '\r';
    out += static_cast<char>(0x8A);
    if (type != kZack && type != kZfin) out += static_cast<char>(kXon);
    PushBytes(node, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

// Lowest byte first, as ZmodemHeader reads it back: 0x12345 becomes 45 23 01 00. Only the low 32
// bits of a position travel.
void PositionBytes(int64_t position, uint8_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((position >> (8 * i)) & 255);
}

void SendPositionHeader(Node& node, uint8_t type, int64_t position) {
    uint8_t d[4];
    PositionBytes(position, d);
    SendHexHeader(node, type, d);
}

void SendHexZero(Node& node, uint8_t type) {
    const uint8_t zero[4] = {};
    SendHexHeader(node, type, zero);
}

void AppendEscaped(std::string& out, uint8_t b);

// The format letter tells the receiver which CRC follows, and useCrc32 comes from its ZRINIT. The
// CRC-32 goes lowest byte first, the CRC-16 highest byte first; type, data and CRC are all
// escaped.
void SendBinaryHeader(Node& node, uint8_t type, const uint8_t data[4]) {
    ZmodemSession& s = Of(node);
    uint8_t h[5] = {type, data[0], data[1], data[2], data[3]};
    std::string out;
    out += static_cast<char>(kZpad);
    out += static_cast<char>(kZdle);
    out += s.useCrc32 ? 'C' : 'A';
    for (uint8_t v : h) AppendEscaped(out, v);
    if (s.useCrc32) {
        uint32_t crc = ~Crc32Update(0xFFFFFFFFu, h, 5);
        for (int i = 0; i < 4; ++i) AppendEscaped(out, static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16Xmodem(h, 5, 0);
        AppendEscaped(out, static_cast<uint8_t>(crc >> 8));
        AppendEscaped(out, static_cast<uint8_t>(crc & 255));
    }
    PushBytes(node, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

// The bytes ZDLE escaping changes: the flow-control bytes, ZDLE itself and their high-bit forms.
constexpr std::array<bool, 256> kEscapes = [] {
    std::array<bool, 256> t{};
    for (uint8_t b : {0x10, 0x11, 0x13, 0x18, 0x90, 0x91, 0x93}) t[b] = true;
    return t;
}();

// The byte as it travels (escaped where ZDLE escaping needs it), appended to out.
void AppendEscaped(std::string& out, uint8_t b) {
    if (kEscapes[b]) {
        out += static_cast<char>(kZdle);
        // The receiver undoes this with the same XOR: 0x11 travels as 0x18 0x51, and ZDLE itself
        // as 0x18 0x58.
        out += static_cast<char>(b ^ 0x40);
    } else {
        out += static_cast<char>(b);
    }
}

// The bytes escaped into out a run at a time: what needs no escape is copied whole.
void AppendEscapedRun(std::string& out, const uint8_t* bytes, size_t count) {
    size_t i = 0;
    while (i < count) {
        size_t run = i;
        while (run < count && !kEscapes[bytes[run]]) ++run;
        out.append(reinterpret_cast<const char*>(bytes + i), run - i);
        // The run reached the end, so there is no byte left to escape; going on would read past
        // the input.
        if (run == count) break;
        AppendEscaped(out, bytes[run]);
        i = run + 1;
    }
}

// Built whole in one buffer kept from call to call and pushed at once: the stream's
// subpackets are most of a download's work. Gives the bytes pushed.
size_t SendSubpacket(Node& node, const uint8_t* bytes, size_t count, uint8_t end) {
    static std::string out;  // main thread only
    ZmodemSession& s = Of(node);
    out.clear();
    AppendEscapedRun(out, bytes, count);
    out += static_cast<char>(kZdle);
    // The marker goes unescaped after ZDLE. It can't be mistaken for an escaped byte, because the
    // bytes in kEscapes turn into 0x50 to 0x58 or 0xD0 to 0xD3, clear of "h" to "k".
    out += static_cast<char>(end);
    if (s.useCrc32) {
        uint32_t crc = Crc32Update(0xFFFFFFFFu, bytes, count);
        crc = ~Crc32Update(crc, &end, 1);
        for (int i = 0; i < 4; ++i) AppendEscaped(out, static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        uint16_t crc = Crc16Xmodem(bytes, count, 0);
        // The CRC runs on over the end marker, so a damaged marker is caught as well;
        // CheckSubpacket computes it in the same order.
        crc = Crc16Xmodem(&end, 1, crc);
        AppendEscaped(out, static_cast<uint8_t>(crc >> 8));
        AppendEscaped(out, static_cast<uint8_t>(crc & 255));
    }
    if (end == kZcrcw) out += static_cast<char>(kXon);
    PushBytes(node, reinterpret_cast<const uint8_t*>(out.data()), out.size());
    return out.size();
}

void SendReceiverInit(Node& node) {
    // Bit 0x20 of the last byte offers CRC-32; it is the bit ZmodemHeader tests when a receiver's
    // ZRINIT comes in.
    const uint8_t d[4] = {0, 0, 0, 0x23};
    SendHexHeader(node, kZrinit, d);
    Of(node).lastMs = TickMs();
}

// Serves the first offer and each repeat, after a ZNAK or a time-out, so it sets the role and
// restarts the clock itself.
void SendFileInfo(Node& node) {
    const uint8_t d[4] = {0, 0, 0, 1};
    SendBinaryHeader(node, kZfile, d);
    // Size in decimal, time and file mode in octal, parted by spaces.
    std::string info =
        std::to_string(Tw(node, kTwSize)) + " " + OctalText(NowSeconds()) + " 100644 0";
    // Converted before the cut below: in CP437 a character is one byte, so the cut can't leave
    // half a character.
    std::string name = Cp437FileName(TransferFileName(node.transferFile));
    // Name, NUL, information and NUL fit 512 bytes: a long name is cut.
    if (name.size() + info.size() + 2 > 512) name.resize(512 - info.size() - 2);
    std::string sub = name + '\0' + info + '\0';
    SendSubpacket(node, reinterpret_cast<const uint8_t*>(sub.data()), sub.size(), kZcrcw);
    Of(node).role = kSendFileInfo;
    Of(node).lastMs = TickMs();
}

// Counts both what the node still holds and what its connection has queued, so the stream doesn't
// run ahead of a slow line. A negative queue figure counts as nothing.
int64_t WaitingOutput(const Node& node) {
    int64_t queued = node.connection != 0 ? QueuedSendBytes(node.connection) : 0;
    return PendingOutput(node) + (queued > 0 ? queued : 0);
}

void SendZeof(Node& node) {
    uint8_t d[4];
    // ZEOF carries the file's length; a receiver with a different count has missed data, and ours
    // ignores such a ZEOF.
    PositionBytes(Tw(node, kTwSize), d);
    SendBinaryHeader(node, kZeof, d);
    Of(node).lastMs = TickMs();
}

// Fills the node's output with subpackets until backlog bytes wait; gives the bytes pushed.
int64_t SendData(Node& node, int64_t backlog) {
    ZmodemSession& s = Of(node);
    std::FILE* f = nullptr;
    uint8_t chunk[1024];
    bool sent = false;
    int64_t pushed = 0;
    // The mark is tested before each subpacket, so even with output just under it one more whole
    // subpacket is added.
    while (s.role == kSendData && WaitingOutput(node) <= backlog) {
        sent = true;
        int64_t remaining = Tw(node, kTwSize) - Tw(node, kTwPosition);
        // Clamped at both ends: with 2500 bytes, chunks of 1024, 1024 and 452 go out, and an empty
        // file gives n = 0, which skips the disk and sends an empty subpacket.
        size_t n = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(remaining, 0), 1024));
        if (n > 0) {
            // One seek a pass: the chunks of a pass follow each other in the file.
            if (!f) {
                f = std::fopen(node.transferFile.c_str(), "rb");
                if (f && fseeko(f, Tw(node, kTwPosition), SEEK_SET) != 0) {
                    std::fclose(f);
                    f = nullptr;
                }
            }
            if (!f || std::fread(chunk, 1, n, f) != n) {
                if (f) std::fclose(f);
                // In this role the abort goes straight on to FinishTransfer, so nothing of the
                // session is touched after it.
                AbortZmodem(node, "That file can't be read.");
                return pushed;
            }
        }
        // The last chunk closes the frame with kZcrce and ZEOF follows at once. A remainder of
        // exactly 1024 ends here too, so no empty subpacket trails a file whose size is a multiple
        // of 1024.
        if (remaining <= 1024) {
            pushed += static_cast<int64_t>(SendSubpacket(node, chunk, n, kZcrce));
            // Set to the size rather than moved on by 1024, which would pass the end after a short
            // chunk.
            Tw(node, kTwPosition) = Tw(node, kTwSize);
            SendZeof(node);
            s.role = kSendEof;
            break;
        }
        pushed += static_cast<int64_t>(SendSubpacket(node, chunk, n, kZcrcg));
        Tw(node, kTwPosition) += 1024;
    }
    if (f) std::fclose(f);
    // lastMs marks the stream's last step forward: a receiver that stopped reading holds it.
    if (sent) s.lastMs = TickMs();
    return pushed;
}

// One pass of the stream: fill, hand to the socket, and fill again while the socket took it
// all, so a download moves as fast as the line takes it, up to the pass's send budget. A paced
// line or a full socket leaves the output waiting and ends the fills at once.
void SendStreamPass(Node& node) {
    ZmodemSession& s = Of(node);
    int64_t pushed = SendData(node, kStreamBacklog);
    // SendData may have sent the last chunk or aborted, so the role is looked at again before
    // every further fill.
    while (s.role == kSendData && node.connection && pushed < kStreamPassBudget) {
        FlushNodeOutput(node);
        if (node.outStalled || WaitingOutput(node) > kStreamBacklog) break;
        const int64_t more = SendData(node, kStreamBacklog);
        // Nothing was added, so another round would only spin.
        if (more == 0) break;
        pushed += more;
    }
}

// Answers each ZRPOS, the first start as well as a later step back to resend. A position past the
// end is cut to the size, which leads to an empty last subpacket and ZEOF.
void StartData(Node& node, int64_t position) {
    if (position > Tw(node, kTwSize)) position = Tw(node, kTwSize);
    Tw(node, kTwPosition) = position;
    uint8_t d[4];
    PositionBytes(position, d);
    SendBinaryHeader(node, kZdata, d);
    Of(node).role = kSendData;
    Of(node).lastMs = TickMs();
    SendData(node, kStreamBacklog);
}

void FinishZmodemDownload(Node& node) {
    FinishDownload(node);
}

// Must run after ZmodemHeader has set parseState to 0, or the subpacket's bytes would be searched
// for a header.
void ReadSubpacketNext(ZmodemSession& s, uint8_t type) {
    s.frameType = type;
    s.subpacketCrc32 = s.headerFormat == 'C';
    s.buffer.clear();
    s.parseState = 5;
}

// Called by CheckHeader once the CRC is right. What a type does depends on the role, and most
// types that don't fit it are dropped, so late or repeated headers do no harm to the order of the
// transfer.
void ZmodemHeader(Node& node) {
    ZmodemSession& s = Of(node);
    const uint8_t type = s.header[0];
    // Each byte is widened before the shift, so a top byte of 0x80 or more gives a large position
    // and not a negative one.
    const int64_t position =
        static_cast<int64_t>(s.header[1]) | (static_cast<int64_t>(s.header[2]) << 8) |
        (static_cast<int64_t>(s.header[3]) << 16) | (static_cast<int64_t>(s.header[4]) << 24);
    // The flag byte shares its place with the position's top byte; which of the two it is depends
    // on the type.
    const uint8_t zf0 = s.header[4];
    node.lastInputMs = TickMs();
    s.retries = 0;
    s.parseState = 0;
    const int role = s.role;
    switch (type) {
        case kZrqinit:
            if (role == kReceiveInit) SendReceiverInit(node);
            return;
        case kZrinit:
            // Stored before SendFileInfo runs, because that builds its header and subpacket with
            // the chosen CRC.
            s.useCrc32 = (zf0 & 0x20) != 0;
            if (role == kSendInit) {
                SendFileInfo(node);
            } else if (role == kSendEof || role == kSendFin) {
                // A ZRINIT after ZEOF means the receiver has the whole file. If it repeats while
                // the board waits in kSendFin, the ZFIN was probably lost and is sent again.
                SendHexZero(node, kZfin);
                s.role = kSendFin;
                s.lastMs = TickMs();
            }
            return;
        case kZsinit:
            ReadSubpacketNext(s, type);
            return;
        case kZfile:
            // An upload takes one file: once its end has been seen, a further file is declined and
            // the sender can go on to its ZFIN.
            if (role == kReceiveEof) {
                SendHexZero(node, kZskip);
                return;
            }
            ReadSubpacketNext(s, type);
            return;
        case kZdata:
            if (role != kReceiveFileInfo && role != kReceiveData) return;
            // The subpackets are read even when the offset is wrong, so they are dropped as data
            // and not searched for headers.
            ReadSubpacketNext(s, type);
            // During an upload kTwSize is the count of bytes received, and so the next offset
            // wanted. With 4096 received, a ZDATA at 5120 is discarded and a ZRPOS of 4096 asks
            // for the gap.
            if (position == Tw(node, kTwSize)) {
                s.discarding = false;
                s.role = kReceiveData;
            } else {
                s.discarding = true;
                SendPositionHeader(node, kZrpos, Tw(node, kTwSize));
            }
            return;
        case kZeof:
            // A ZEOF at another position belongs to a stream that lost data; it is ignored, and
            // the time-out in ZmodemTick asks again from the right offset.
            if ((role == kReceiveFileInfo || role == kReceiveData) &&
                position == Tw(node, kTwSize)) {
                s.role = kReceiveEof;
                SendReceiverInit(node);
            }
            return;
        case kZrpos:
            // kSendEof counts too: the receiver may find a gap only after the last byte has left
            // the board.
            if (role == kSendFileInfo || role == kSendData || role == kSendEof)
                StartData(node, position);
            return;
        case kZnak:
            if (role == kSendInit)
                SendHexZero(node, kZrqinit);
            else if (role == kSendFileInfo)
                SendFileInfo(node);
            return;
        case kZfin:
            // The answer depends on who is ending: a sender closes with "OO", a receiver returns
            // the ZFIN and waits for that "OO", and a ZFIN before any file means there was nothing
            // to send.
            if (role == kSendFin) {
                PushByte(node, 'O');
                PushByte(node, 'O');
                s.role = kSendClosing;
                s.lastMs = TickMs();
            } else if (role == kReceiveEof) {
                SendHexZero(node, kZfin);
                s.role = kReceiveClosing;
                s.lastMs = TickMs();
            } else if (role == kReceiveInit) {
                SendHexZero(node, kZfin);
                FinishTransfer(node, false, "Nothing was sent.");
            }
            return;
        case kZskip:
            FinishTransfer(node, false, "Your program skipped the file (it may have it already).");
            return;
        case kZferr:
            FinishTransfer(node, false, "Your program couldn't write the file.");
            return;
        case kZabort:
        case kZcan:
            FinishTransfer(node, false, "The transfer was cancelled.");
            return;
        default:
            return;
    }
}

void CheckHeader(Node& node) {
    ZmodemSession& s = Of(node);
    bool good;
    if (s.headerFormat == 'C') {
        uint32_t crc = ~Crc32Update(0xFFFFFFFFu, s.header, 5);
        uint32_t got =
            static_cast<uint32_t>(s.header[5]) | (static_cast<uint32_t>(s.header[6]) << 8) |
            (static_cast<uint32_t>(s.header[7]) << 16) | (static_cast<uint32_t>(s.header[8]) << 24);
        good = crc == got;
    } else {
        // Hex headers and binary "A" headers share this check, since both end as seven decoded
        // bytes.
        uint16_t crc = Crc16Xmodem(s.header, 5, 0);
        good = s.header[5] == (crc >> 8) && s.header[6] == (crc & 255);
    }
    // Back to searching first: ZmodemHeader may move on to a subpacket, and a bad header must
    // leave the parser ready for the next pad. Only a receiver answers a bad header; a sender
    // relies on the repeats in ZmodemTick.
    s.parseState = 0;
    if (good)
        ZmodemHeader(node);
    else if (s.role >= kReceiveInit)
        SendHexZero(node, kZnak);
}

void HandleSubpacket(Node& node, bool good) {
    ZmodemSession& s = Of(node);
    if (!good) {
        // The ZRPOS goes out once for each gap: discarding then keeps further damaged subpackets
        // quiet, so the sender isn't made to start over again and again.
        if (s.frameType == kZdata && !s.discarding) {
            s.discarding = true;
            SendPositionHeader(node, kZrpos, Tw(node, kTwSize));
        } else if (s.frameType == kZfile) {
            SendHexZero(node, kZnak);
        }
        s.parseState = 0;
        s.buffer.clear();
        return;
    }
    // The subpacket's content isn't used; the ZACK lets the sender go on to its file.
    if (s.frameType == kZsinit) {
        SendHexZero(node, kZack);
    } else if (s.frameType == kZfile && s.role == kReceiveInit) {
        // The name ends at the first NUL, or fills the whole buffer if there is none. The file
        // information, if any, runs from there to the next NUL.
        size_t nameEnd = 0;
        while (nameEnd < s.buffer.size() && s.buffer[nameEnd] != 0) ++nameEnd;
        node.vars["ymName"] = FileNameFromCp437(s.buffer.data(), nameEnd);
        if (nameEnd + 1 < s.buffer.size()) {
            std::string rest;
            for (size_t i = nameEnd + 1; i < s.buffer.size() && s.buffer[i] != 0; ++i)
                rest += static_cast<char>(s.buffer[i]);
            if (!rest.empty()) node.vars["ymSize"] = std::to_string(LeadingInteger(rest));
        }
        s.role = kReceiveFileInfo;
        // Asks for the file from its first byte; the sender's ZDATA at 0 then matches the empty
        // count.
        SendPositionHeader(node, kZrpos, 0);
    } else if (s.frameType == kZdata && !s.discarding) {
        // The upload was cancelled for its size, so no acknowledgement may follow.
        if (!AppendReceivedData(node, s.buffer.data(), s.buffer.size())) return;
        if (s.frameEnd == kZcrcq || s.frameEnd == kZcrcw)
            SendPositionHeader(node, kZack, Tw(node, kTwSize));
    }
    s.buffer.clear();
    // After kZcrcg and kZcrcq another data subpacket follows without a header; after the other two
    // markers the parser must look for a new one.
    if (s.frameType != kZdata || s.frameEnd == kZcrce || s.frameEnd == kZcrcw)
        s.parseState = 0;
    else
        s.parseState = 5;
}

// Works on unescaped bytes, data first and then the end marker, as SendSubpacket does. The result
// is handed on even when bad, because HandleSubpacket decides what to ask for again.
void CheckSubpacket(Node& node) {
    ZmodemSession& s = Of(node);
    bool good;
    if (s.subpacketCrc32) {
        uint32_t crc = Crc32Update(0xFFFFFFFFu, s.buffer.data(), s.buffer.size());
        crc = ~Crc32Update(crc, &s.frameEnd, 1);
        uint32_t got = static_cast<uint32_t>(s.crcBytes[0]) |
                       (static_cast<uint32_t>(s.crcBytes[1]) << 8) |
                       (static_cast<uint32_t>(s.crcBytes[2]) << 16) |
                       (static_cast<uint32_t>(s.crcBytes[3]) << 24);
        good = crc == got;
    } else {
        uint16_t crc = Crc16Xmodem(s.buffer.data(), s.buffer.size(), 0);
        crc = Crc16Xmodem(&s.frameEnd, 1, crc);
        good = s.crcBytes[0] == (crc >> 8) && s.crcBytes[1] == (crc & 255);
    }
    HandleSubpacket(node, good);
}

// Takes both cases of letter and gives -1 for anything else, which makes the caller drop the
// header.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Takes three bits at a time and puts each digit in front: 420 gives 4, 4 and 6, so "644". Zero
// and negative values give "0".
std::string OctalText(int64_t value) {
    if (value <= 0) return "0";
    std::string out;
    for (uint64_t v = static_cast<uint64_t>(value); v > 0; v >>= 3)
        out.insert(out.begin(), static_cast<char>('0' + (v & 7)));
    return out;
}

void StartZmodemSend(Node& node) {
    ZmodemSession& s = Of(node);
    s = ZmodemSession();
    s.role = kSendInit;
    s.lastMs = TickMs();
    // The usual command that starts a receiver, at a shell or in a terminal program that watches
    // for it; the ZRQINIT after it asks for its ZRINIT.
    SendRaw(node, "rz\r");
    SendHexZero(node, kZrqinit);
}

void StartZmodemReceive(Node& node) {
    ZmodemSession& s = Of(node);
    s = ZmodemSession();
    s.role = kReceiveInit;
    SendReceiverInit(node);
}

// Eight CANs are more than the five in a row that cancel, and the backspaces wipe them from a
// screen if no transfer program is listening. A receiver doesn't finish here: ZmodemTick does so
// once the line is quiet, with the message kept until then.
void AbortZmodem(Node& node, const std::string& message) {
    for (int i = 0; i < 8; ++i) PushByte(node, 0x18);
    for (int i = 0; i < 8; ++i) PushByte(node, 8);
    ZmodemSession& s = Of(node);
    if (s.role >= kReceiveInit && s.role <= kReceiveEof) {
        s.role = kReceiveAborting;
        s.abortMessage = message;
        s.lastMs = TickMs();
        return;
    }
    FinishTransfer(node, false, message);
}

bool ZmodemWantsToSend(const Node& node) {
    return node.transferMode == kModeZmodem && Of(node).role == kSendData &&
           WaitingOutput(node) <= kStreamBacklog;
}

void ZmodemReceiveByte(Node& node, uint8_t byte) {
    ZmodemSession& s = Of(node);
    if (s.role == kSendClosing) {
        // The header was complete at its last hex digit, so its CR and 0x8A arrive only after "OO"
        // was sent; the second of them ends the wait.
        if (byte == 0x8A || byte == '\n') FinishZmodemDownload(node);
        return;
    }
    if (s.role == kReceiveClosing) {
        if (byte == 'O' && ++s.retries >= 2) SaveReceivedFile(node);
        return;
    }
    if (s.role == kReceiveAborting) return;
    if (byte == 0x18) {
        // Checked ahead of the parser, so a cancel works in the middle of a header or subpacket.
        // Escaped data doesn't set it off, because a data byte 0x18 travels as 0x18 0x58 and the
        // second byte clears the count.
        if (++s.canCount >= 5) {
            FinishTransfer(node, false, "The transfer was cancelled.");
            return;
        }
    } else {
        s.canCount = 0;
    }
    // Pads, the format letter and hex digits are compared without the top bit, so a line that sets
    // it as parity doesn't hide a hex header.
    const uint8_t low = byte & 0x7F;
    switch (s.parseState) {
        case 0:
            if (low == kZpad) s.parseState = 1;
            return;
        case 1:
            if (low == kZpad) return;
            s.parseState = byte == kZdle ? 2 : 0;
            return;
        case 2:
            s.headerCount = 0;
            s.zdlePending = false;
            s.headerFormat = low;
            if (low == 'A' || low == 'C') {
                // Five bytes of type and data plus a CRC of two or four, counted after unescaping.
                s.headerLength = low == 'A' ? 7 : 9;
                s.parseState = 4;
            } else if (low == 'B') {
                s.hexDigits.clear();
                s.parseState = 3;
            } else {
                s.parseState = 0;
            }
            return;
        case 3: {
            if (HexValue(low) < 0) {
                s.parseState = 0;
                return;
            }
            s.hexDigits += static_cast<char>(low);
            // Fourteen digits make seven bytes: type, four of data and the CRC-16.
            if (s.hexDigits.size() < 14) return;
            for (int i = 0; i < 7; ++i)
                s.header[i] = static_cast<uint8_t>(HexValue(s.hexDigits[2 * i]) * 16 +
                                                   HexValue(s.hexDigits[2 * i + 1]));
            CheckHeader(node);
            return;
        }
        default:
            break;
    }
    uint8_t value;
    if (s.zdlePending) {
        s.zdlePending = false;
        // Only subpacket data can end this way; in a header or a CRC the same pair is an ordinary
        // escape.
        if (s.parseState == 5 && byte >= kZcrce && byte <= kZcrcw) {
            s.frameEnd = byte;
            s.crcExpected = s.subpacketCrc32 ? 4 : 2;
            s.crcCount = 0;
            s.parseState = 6;
            return;
        }
        // The two letters stand for 0x7F and 0xFF, which the XOR wouldn't give; any other byte is
        // turned back by it, so 0x58 becomes 0x18.
        value = byte == 'l' ? 0x7F : byte == 'm' ? 0xFF : static_cast<uint8_t>(byte ^ 0x40);
    } else {
        if (byte == kZdle) {
            s.zdlePending = true;
            return;
        }
        // A flow-control byte that arrives unescaped was put in along the way, since a sender
        // escapes the ones in its data; keeping it would spoil the CRC.
        if (byte == 0x11 || byte == 0x13 || byte == 0x91 || byte == 0x93) return;
        value = byte;
    }
    if (s.parseState == 4) {
        s.header[s.headerCount++] = value;
        if (s.headerCount >= s.headerLength) CheckHeader(node);
    } else if (s.parseState == 5) {
        // Bounds the memory when an end marker was lost. The CRC then covers only the tail, so the
        // check should fail and the data be asked for again.
        if (s.buffer.size() >= kSubpacketMax) s.buffer.clear();
        s.buffer.push_back(value);
    } else if (s.parseState == 6) {
        s.crcBytes[s.crcCount++] = value;
        if (s.crcCount >= s.crcExpected) CheckSubpacket(node);
    }
}

namespace {

// Inside a subpacket, the bytes the parser must look at one by one: ZDLE (which is also CAN)
// and the flow-control bytes it drops. Every other byte is data as it stands.
constexpr std::array<bool, 256> kSubpacketStops = [] {
    std::array<bool, 256> t{};
    for (uint8_t b : {kZdle, kXon, uint8_t{0x13}, uint8_t{0x91}, uint8_t{0x93}}) t[b] = true;
    return t;
}();

// A run of plain subpacket data into the buffer, as byte by byte would: a buffer already at the
// largest subpacket is started again.
void AppendSubpacketData(ZmodemSession& s, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        if (s.buffer.size() >= kSubpacketMax) s.buffer.clear();
        // With 8000 bytes held and 500 coming, 192 fill the buffer, it is cleared, and 308 start
        // it again. A subpacket of exactly 8192 bytes stays whole, as the clearing waits for one
        // byte more.
        const size_t take = std::min(count, kSubpacketMax - s.buffer.size());
        s.buffer.insert(s.buffer.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
    }
}

}  // namespace

// Gives the number of bytes used. It stops as soon as a byte ends the ZMODEM mode, so the caller
// can treat the rest as ordinary input.
size_t ZmodemReceiveBytes(Node& node, const uint8_t* bytes, size_t count) {
    ZmodemSession& s = Of(node);
    size_t i = 0;
    while (i < count && node.transferMode == kModeZmodem) {
        // Most of an upload is subpacket data: taken a run at a time between the stops.
        if (s.parseState == 5 && !s.zdlePending && s.role != kSendClosing &&
            s.role != kReceiveClosing && s.role != kReceiveAborting) {
            size_t k = i;
            while (k < count && !kSubpacketStops[bytes[k]]) ++k;
            if (k > i) {
                // Plain data breaks a row of CANs just as it does in ZmodemReceiveByte; without
                // this, CANs far apart would add up to a cancel.
                s.canCount = 0;
                AppendSubpacketData(s, bytes + i, k - i);
                i = k;
                continue;
            }
        }
        ZmodemReceiveByte(node, bytes[i++]);
    }
    return i;
}

void ZmodemTick(Node& node) {
    ZmodemSession& s = Of(node);
    const int64_t now = TickMs();
    const int64_t silent = now - s.lastMs;
    switch (s.role) {
        case kSendInit:
            if (silent <= 5000) return;
            // Twelve repeats more than five seconds apart, so with no good header the wait ends
            // after about 65 seconds.
            if (++s.retries > 12) {
                FinishTransfer(node, false, "Your program didn't start a ZMODEM download.");
                return;
            }
            SendHexZero(node, kZrqinit);
            s.lastMs = now;
            return;
        case kSendFileInfo:
        case kSendEof:
            // The file's header or its end went unanswered: say it again, five times at most.
            if (silent <= 10000) return;
            if (++s.retries > 5) {
                AbortZmodem(node, "The download timed out.");
                return;
            }
            if (s.role == kSendFileInfo)
                SendFileInfo(node);
            else
                SendZeof(node);
            return;
        case kSendData:
            // The pass may reach the end of the file or abort, and it renews lastMs when it sends,
            // so both role and clock are read afresh below.
            SendStreamPass(node);
            // The receiver took nothing for a minute (its program gone, the line left open):
            // without this the download would never end.
            if (s.role == kSendData && TickMs() - s.lastMs > kStalledStreamMs)
                AbortZmodem(node, "The download timed out.");
            return;
        case kSendFin:
            // The receiver's ZRINIT after ZEOF already confirmed the file, so a missing ZFIN still
            // counts as success.
            if (silent > 5000) FinishZmodemDownload(node);
            return;
        case kReceiveInit:
            if (silent <= 3000) return;
            if (++s.retries > 20) {
                FinishTransfer(node, false, "Nothing came: the upload stopped.");
                return;
            }
            SendReceiverInit(node);
            return;
        case kReceiveFileInfo:
        case kReceiveData:
            // Both clocks must have run out: lastMs is the last request made and lastInputMs the
            // latest input, so a slow upload that is still arriving isn't interrupted.
            if (silent <= 15000 || now - node.lastInputMs <= 15000) return;
            if (++s.retries > 5) {
                AbortZmodem(node, "The upload timed out.");
                return;
            }
            SendPositionHeader(node, kZrpos, Tw(node, kTwSize));
            s.lastMs = now;
            return;
        case kReceiveEof:
            // The data was complete when ZEOF matched the count, so the file is kept even if the
            // sender leaves without a ZFIN.
            if (silent > 10000) SaveReceivedFile(node);
            return;
        case kReceiveClosing:
            if (silent > 1000) SaveReceivedFile(node);
            return;
        case kSendClosing:
            if (silent > 250) FinishZmodemDownload(node);
            return;
        case kReceiveAborting:
            // The first limit waits for quiet; the second, counted from the abort, ends it even if
            // the sender goes on sending.
            if (now - node.lastInputMs > kAbortQuietMs || silent > kAbortDrainMs)
                FinishTransfer(node, false, s.abortMessage);
            return;
        default:
            return;
    }
}
