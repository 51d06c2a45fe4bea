// XMODEM, XMODEM-1K and YMODEM: the mode table of the sender, the block receiver, and the
// saving of an upload. Every end goes through FinishTransfer.
#include "files/xmodem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/database.h"
#include "core/node.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "files/zmodem.h"
#include "platform/clock.h"
#include "platform/file_link.h"
#include "terminal/charset.h"
#include "terminal/output.h"

namespace {

// count bytes of the file from offset; false when the file can't give them all.
bool ReadFileRange(const std::string& path, int64_t offset, size_t count, uint8_t* out) {
    // An empty file is sent as one block of padding and asks for 0 bytes here; out stays as the
    // caller filled it.
    if (count == 0) return true;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // A short read is a failure too, so a file that shrank during the download stops it rather
    // than being padded in the middle.
    bool ok = fseeko(f, offset, SEEK_SET) == 0 && std::fread(out, 1, count, f) == count;
    std::fclose(f);
    return ok;
}

void Answer(Node& node, uint8_t byte) {
    PushByte(node, byte);
}

void SendEot(Node& node) {
    Answer(node, kEot);
    // Restarts the clock, so XmodemTick repeats the EOT after 10 seconds of silence.
    Tw(node, kTwLastMs) = TickMs();
}

}  // namespace

std::string TransferFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gives one byte for each character: "é€.txt" becomes 0x82, "_" and ".txt", as CP437 has the first
// letter but not the euro sign.
std::string Cp437FileName(const std::string& name) {
    std::string out;
    for (char32_t c : DecodeUtf8(name)) {
        uint8_t b = 0;
        if (c < 128)
            out += static_cast<char>(c);
        else
            out += UnicodeToCp437(c, b) ? static_cast<char>(b) : '_';
    }
    return out;
}

std::string FileNameFromCp437(const uint8_t* bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        AppendUtf8(out, bytes[i] < 128 ? bytes[i] : Cp437ToUnicode(bytes[i]));
    return out;
}

// Puts count bytes into a block of length bytes and fills the rest with kSub: the last 50 bytes of
// a file in a 128-byte block are followed by 78 of them. The length must be 128 or 1024, because
// the start byte can tell only these two apart.
void SendXmodemBlock(Node& node, int64_t number, const uint8_t* bytes, size_t count,
                     size_t length) {
    uint8_t frame[3 + 1024 + 2];
    frame[0] = length == 1024 ? kStx : kSoh;
    // The number wraps at 256 and its complement follows: block 257 goes out as 1 and 254.
    frame[1] = static_cast<uint8_t>(number & 255);
    frame[2] = static_cast<uint8_t>(255 - frame[1]);
    uint8_t* data = frame + 3;
    std::memset(data, kSub, length);
    if (count > 0) std::memcpy(data, bytes, count);
    size_t n = 3 + length;
    if (Tw(node, kTwCrc16)) {
        uint16_t crc = Crc16Xmodem(data, length, 0);
        // High byte first, the order in which CheckReceivedBlock compares it as well.
        frame[n++] = static_cast<uint8_t>(crc >> 8);
        frame[n++] = static_cast<uint8_t>(crc & 255);
    } else {
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        frame[n++] = sum;
    }
    PushBytes(node, frame, n);
    Tw(node, kTwLastMs) = TickMs();
}

// Sends the block at kTwPosition, which moves only on an ACK, so calling this again repeats the
// same block.
void SendNextXmodemBlock(Node& node) {
    int64_t remaining = Tw(node, kTwSize) - Tw(node, kTwPosition);
    if (remaining < 0) remaining = 0;
    // 1K blocks go out only with CRC and while more than 128 bytes remain: 1100 bytes leave as one
    // block of 1024 and one of 128 that holds the last 76.
    size_t length = Tw(node, kTwOneK) && Tw(node, kTwCrc16) && remaining > 128 ? 1024 : 128;
    size_t count = static_cast<size_t>(std::min<int64_t>(remaining, length));
    uint8_t data[1024] = {};  // a count of 0 reads nothing
    if (!ReadFileRange(node.transferFile, Tw(node, kTwPosition), count, data)) {
        // Two CANs in a row tell the receiver that the sender gave up.
        PushByte(node, kCan);
        PushByte(node, kCan);
        FinishTransfer(node, false, "That file can't be read.");
        return;
    }
    SendXmodemBlock(node, Tw(node, kTwBlock), data, count, length);
    // Kept for the ACK, which moves kTwPosition on by the length sent, padding included.
    node.vars["xmLast"] = std::to_string(length);
    node.transferMode = kModeSendBlock;
}

void SendYmodemHeaderBlock(Node& node, bool end) {
    uint8_t block[128] = {};
    // For the end the block stays all zero: an empty name tells a YMODEM receiver that no more
    // files follow.
    if (!end) {
        std::string size = std::to_string(Tw(node, kTwSize));
        std::string name = Cp437FileName(TransferFileName(node.transferFile));
        // Name, NUL, size, NUL must fit: a long name is cut.
        size_t room = 128 - 2 - size.size();
        // A five-digit size leaves 121 bytes, so a name of 130 loses its last 9. The NULs after
        // the name and after the size come from the zeroed block.
        if (name.size() > room) name.resize(room);
        std::memcpy(block, name.data(), name.size());
        std::memcpy(block + name.size() + 1, size.data(), size.size());
    }
    // The header goes out with CRC whatever the receiver asked for; the request that follows its
    // ACK sets the flag anew for the data.
    Tw(node, kTwCrc16) = 1;
    SendXmodemBlock(node, 0, block, 128, 128);
    node.transferMode = end ? kModeSendEndBlock : kModeSendHeader;
}

void FinishDownload(Node& node) {
    AddToStat("downloads", 1);
    FinishTransfer(node, true,
                   "Sent " + TransferFileName(node.transferFile) + " (" +
                       ByteSizeText(Tw(node, kTwSize)) + ").");
}

// Each received byte moves the sender on by its mode. XMODEM goes from start through the blocks to
// the EOT. YMODEM sends its header first, returns to start for the request for data, and after the
// EOT waits for one more 'C' to send the empty header.
void XmodemSendReply(Node& node, uint8_t byte) {
    if (byte == kCan) {
        // A single CAN may be line noise, so it takes two; any other byte between them sets the
        // count back.
        if (++Tw(node, kTwCanCount) >= 2)
            FinishTransfer(node, false, "The download was cancelled.");
        return;
    }
    Tw(node, kTwCanCount) = 0;
    const bool ymodem = Tw(node, kTwProtocol) == kProtocolYmodem;
    switch (node.transferMode) {
        case kModeSendStart:
            if (byte != 'C' && byte != kNak) return;
            // 'C' asks for CRC and NAK for the plain checksum.
            Tw(node, kTwCrc16) = byte == 'C';
            // The first request gets the header. Its ACK sets the mode back to kModeSendStart, and
            // the next request finds "ymHeader" set and gets the first data block.
            if (ymodem && Var(node, "ymHeader").empty()) {
                node.vars["ymHeader"] = "1";
                SendYmodemHeaderBlock(node, false);
            } else {
                SendNextXmodemBlock(node);
            }
            return;
        case kModeSendHeader:
            if (byte == kAck) {
                node.transferMode = kModeSendStart;
                Tw(node, kTwErrors) = 0;
            } else if (byte == kNak) {
                SendYmodemHeaderBlock(node, false);
            }
            return;
        case kModeSendBlock:
            if (byte == kAck) {
                Tw(node, kTwPosition) += VarInt(node, "xmLast");
                Tw(node, kTwBlock) += 1;
                Tw(node, kTwErrors) = 0;
                // Padding can carry the position past the size: 130 bytes in 128-byte blocks end
                // at 256. An empty file is done after its one block.
                if (Tw(node, kTwPosition) >= Tw(node, kTwSize)) {
                    SendEot(node);
                    node.transferMode = kModeSendEot;
                } else {
                    SendNextXmodemBlock(node);
                }
            } else if (byte == kNak || byte == 'C') {
                // A 'C' counts as a refusal, since a receiver that still asks hasn't taken the
                // first block. Ten repeats are allowed and the eleventh error ends the download;
                // time-outs share the count, and an ACK clears it.
                if (++Tw(node, kTwErrors) > 10) {
                    FinishTransfer(node, false, "Too many errors: the download stopped.");
                    return;
                }
                SendNextXmodemBlock(node);
            }
            return;
        case kModeSendEot:
            if (byte == kAck) {
                if (!ymodem) {
                    FinishDownload(node);
                    return;
                }
                node.transferMode = kModeSendEndWait;
                Tw(node, kTwLastMs) = TickMs();
            } else if (byte == kNak) {
                // Nothing unusual with YMODEM, whose receivers often refuse the first EOT to be
                // sure of it, as XmodemReceiveByte does.
                SendEot(node);
            }
            return;
        case kModeSendEndWait:
            if (byte == 'C') SendYmodemHeaderBlock(node, true);
            return;
        case kModeSendEndBlock:
            if (byte == kAck)
                FinishDownload(node);
            else if (byte == kNak)
                SendYmodemHeaderBlock(node, true);
            return;
        default:
            return;
    }
}

// False means that the transfer has already been ended here, so the caller must return without
// answering the block.
bool AppendReceivedData(Node& node, const uint8_t* bytes, size_t count) {
    int64_t size = Tw(node, kTwSize);
    // Counts the bytes as they came, padding included: a total of exactly 67108864 is still taken.
    if (size + static_cast<int64_t>(count) > kUploadLimit) {
        static const char kTooBig[] = "That file is too big (64MB at most).";
        // A streaming ZMODEM sender stops only for its own abort (five CANs or more).
        if (node.transferMode == kModeZmodem) {
            AbortZmodem(node, kTooBig);
            return false;
        }
        for (int i = 0; i < 3; ++i) PushByte(node, kCan);
        FinishTransfer(node, false, kTooBig);
        return false;
    }
    const size_t need = static_cast<size_t>(size) + count;
    if (node.transferData.size() < need) {
        // The size YMODEM block 0 or ZFILE announced (and one block of padding) is taken at
        // once, so such an upload is held in one buffer; otherwise the buffer grows by half.
        size_t want = need + need / 2;
        // With 100000 announced the buffer goes to 101024 at once. With nothing announced, a need
        // of 65664 grows it to 98496.
        const int64_t announced = LeadingInteger(Var(node, "ymSize"));
        if (announced > 0 && static_cast<size_t>(announced) + 1024 >= need)
            want = static_cast<size_t>(announced) + 1024;
        // The announced size is the sender's word, so it is capped at kUploadLimit; need itself
        // already passed that test above.
        node.transferData.resize(std::max(need, std::min(want, static_cast<size_t>(kUploadLimit))));
    }
    std::memcpy(node.transferData.data() + size, bytes, count);
    Tw(node, kTwSize) = size + static_cast<int64_t>(count);
    return true;
}

void SaveReceivedFile(Node& node) {
    int64_t n = Tw(node, kTwSize);
    int64_t announced = LeadingInteger(Var(node, "ymSize"));
    // Cuts the padding off by the announced size: 1500 announced and 1536 received, twelve blocks
    // of 128, saves 1500. With no size, or fewer bytes than announced, trailing kSub bytes are
    // dropped instead, except for ZMODEM, which doesn't pad.
    if (!Var(node, "ymSize").empty() && announced >= 0 && n >= announced) {
        n = announced;
    } else if (Tw(node, kTwProtocol) != kProtocolZmodem) {
        while (n > 0 && node.transferData[static_cast<size_t>(n - 1)] == kSub) --n;
    }
    const char* bytes = reinterpret_cast<const char*>(node.transferData.data());
    if (!WriteNewFile(node.transferFile, bytes, static_cast<size_t>(n))) {
        FinishTransfer(node, false, "The file couldn't be saved.");
        return;
    }
    AddToStat("uploads", 1);
    FinishTransfer(
        node, true,
        "Received " + TransferFileName(node.transferFile) + " (" + ByteSizeText(n) + "). Thanks!");
}

// Expects a whole frame in transferBlock: start byte, number, complement, length bytes of data,
// then the CRC or the sum. Depending on the mode and the number it is refused, taken as a header,
// stored, or recognised as a repeat.
void CheckReceivedBlock(Node& node, size_t length) {
    const uint8_t* b = node.transferBlock.data();
    const uint8_t* data = b + 3;
    // Number and complement add up to 255: 5 must come with 250.
    bool good = b[2] == static_cast<uint8_t>(255 - b[1]);
    if (good && Tw(node, kTwCrc16)) {
        uint16_t crc = Crc16Xmodem(data, length, 0);
        good = data[length] == (crc >> 8) && data[length + 1] == (crc & 255);
    } else if (good) {
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
        good = data[length] == sum;
    }
    if (!good) {
        Answer(node, kNak);
        Tw(node, kTwErrors) += 1;
        Tw(node, kTwLastMs) = TickMs();
        // kModeReceiveEnd is kept, so the repeat of a damaged closing header is still taken as
        // one.
        if (node.transferMode != kModeReceiveEnd) node.transferMode = kModeReceiving;
        return;
    }
    // After the EOT any good block counts as the closing header, whatever it holds, and the file
    // is saved.
    if (node.transferMode == kModeReceiveEnd) {
        Answer(node, kAck);
        SaveReceivedFile(node);
        return;
    }
    const int64_t number = b[1];
    const int64_t expected = Tw(node, kTwBlock);
    // Only the very first YMODEM block is the header. Data block 256 also carries number 0, but by
    // then expected is 256 and it is stored below.
    if (number == 0 && expected == 0 && Tw(node, kTwProtocol) == kProtocolYmodem) {
        size_t nameEnd = 0;
        while (nameEnd < length && data[nameEnd] != 0) ++nameEnd;
        node.vars["ymName"] = FileNameFromCp437(data, nameEnd);
        if (nameEnd + 1 < length) {
            std::string rest;
            for (size_t i = nameEnd + 1; i < length && data[i] != 0; ++i)
                rest += static_cast<char>(data[i]);
            // LeadingInteger takes the digits before any further fields: "1500 0" gives 1500.
            if (!rest.empty()) node.vars["ymSize"] = std::to_string(LeadingInteger(rest));
        }
        Answer(node, kAck);
        // The ACK settles the header, and this 'C' then asks for the data; a YMODEM sender waits
        // for both.
        Answer(node, 'C');
        Tw(node, kTwBlock) = 1;
        node.transferMode = kModeReceiving;
        Tw(node, kTwLastMs) = TickMs();
        return;
    }
    // Only the low 8 bits travel, so expected 257 matches number 1; kTwBlock keeps the full count.
    if (number == (expected & 255)) {
        if (!AppendReceivedData(node, data, length)) return;
        Tw(node, kTwBlock) = expected + 1;
        Tw(node, kTwErrors) = 0;
        Answer(node, kAck);
        node.transferMode = kModeReceiving;
        Tw(node, kTwLastMs) = TickMs();
        return;
    }
    // The previous block again: its ACK got lost and the sender repeated it. It is acknowledged
    // but not stored, or its data would be in the file twice.
    if (number == ((expected - 1) & 255)) {
        Answer(node, kAck);
        node.transferMode = kModeReceiving;
        Tw(node, kTwLastMs) = TickMs();
        return;
    }
    // Any other number means that a block is missing, and the protocol can't ask for an earlier
    // one.
    PushByte(node, kCan);
    PushByte(node, kCan);
    FinishTransfer(node, false, "The blocks came out of order: the upload stopped.");
}

// Gathers a frame byte by byte. A fill of 0 means between frames, where only SOH, STX, EOT and CAN
// have a meaning; inside a frame the same values are plain data.
void XmodemReceiveByte(Node& node, uint8_t byte) {
    int64_t& fill = Tw(node, kTwBlockFill);
    if (fill == 0) {
        if (byte == kSoh || byte == kStx) {
            Tw(node, kTwCanCount) = 0;
            if (node.transferBlock.size() < 4096) node.transferBlock.resize(4096);
            node.transferBlock[0] = byte;
            fill = 1;
        } else if (byte == kEot) {
            if (node.transferMode == kModeReceiveEnd) {
                // The sender repeats its EOT when the first answer didn't reach it.
                Answer(node, kAck);
            } else if (Tw(node, kTwProtocol) != kProtocolYmodem) {
                Answer(node, kAck);
                SaveReceivedFile(node);
            } else if (Var(node, "eots") == "0") {
                // The first YMODEM EOT is refused so that a stray byte can't end the file; the
                // sender's second one is accepted.
                node.vars["eots"] = "1";
                Answer(node, kNak);
            } else {
                Answer(node, kAck);
                Answer(node, 'C');
                node.transferMode = kModeReceiveEnd;
                Tw(node, kTwLastMs) = TickMs();
                // XmodemTick sends its one extra 'C' in this mode only while the count is 0.
                Tw(node, kTwErrors) = 0;
            }
        } else if (byte == kCan) {
            // Among received bytes only the start of a block clears this count, so two CANs with
            // stray bytes between them still cancel.
            if (++Tw(node, kTwCanCount) >= 2)
                FinishTransfer(node, false, "The upload was cancelled.");
        }
        return;
    }
    node.transferBlock[static_cast<size_t>(fill++)] = byte;
    const size_t length = node.transferBlock[0] == kStx ? 1024 : 128;
    // 132 bytes for a small block with checksum, 133 with CRC, and 1029 for a 1K block with CRC.
    const size_t whole = 3 + length + (Tw(node, kTwCrc16) ? 2 : 1);
    if (static_cast<size_t>(fill) < whole) return;
    // Cleared before the check, so the next byte starts a new frame however the check turns out.
    fill = 0;
    CheckReceivedBlock(node, length);
}

void XmodemTick(Node& node) {
    const int64_t now = TickMs();
    const int64_t silent = now - Tw(node, kTwLastMs);
    switch (node.transferMode) {
        case kModeSendStart:
            if (silent > 60000) FinishTransfer(node, false, "Nothing started the download.");
            return;
        case kModeSendHeader:
        case kModeSendBlock:
        case kModeSendEot:
        case kModeSendEndBlock:
            if (silent <= 10000) return;
            // Each repeat below restarts the clock, so an unanswered sender tries ten more times,
            // 10 seconds apart, and then stops.
            if (++Tw(node, kTwErrors) > 10) {
                FinishTransfer(node, false, "The download timed out.");
                return;
            }
            if (node.transferMode == kModeSendHeader)
                SendYmodemHeaderBlock(node, false);
            else if (node.transferMode == kModeSendBlock)
                SendNextXmodemBlock(node);
            else if (node.transferMode == kModeSendEndBlock)
                SendYmodemHeaderBlock(node, true);
            else
                SendEot(node);
            return;
        case kModeSendEndWait:
            // The receiver has already acknowledged the EOT, so a missing 'C' for the closing
            // header still counts as success.
            if (silent > 10000) FinishDownload(node);
            return;
        case kModeReceiveStart:
            if (Tw(node, kTwLastMs) != 0 && silent <= 3000) return;
            if (++Tw(node, kTwErrors) > 20) {
                FinishTransfer(node, false, "Nothing came: the upload stopped.");
                return;
            }
            // XMODEM asks six times for CRC, then from the seventh on with NAK for the checksum,
            // for senders that know no CRC. At 3 seconds apart the switch comes after about 18
            // seconds and the end after about 60.
            if (Tw(node, kTwProtocol) == kProtocolXmodem && Tw(node, kTwErrors) >= 7) {
                Tw(node, kTwCrc16) = 0;
                Answer(node, kNak);
            } else {
                Answer(node, 'C');
            }
            Tw(node, kTwLastMs) = now;
            return;
        case kModeReceiving:
            if (silent <= 10000) return;
            // Drops a half-received frame; otherwise the start of the repeated block would be read
            // as the rest of the broken one.
            Tw(node, kTwBlockFill) = 0;
            if (++Tw(node, kTwErrors) > 10) {
                FinishTransfer(node, false, "The upload timed out.");
                return;
            }
            Answer(node, kNak);
            Tw(node, kTwLastMs) = now;
            return;
        case kModeReceiveEnd:
            // All the data is in once this mode is reached, so the file is saved after 5 seconds
            // even if the closing header never comes; one more 'C' goes out after 2.
            if (silent > 5000) {
                SaveReceivedFile(node);
            } else if (silent > 2000 && Tw(node, kTwErrors) == 0) {
                Tw(node, kTwErrors) = 1;
                Answer(node, 'C');
            }
            return;
        default:
            return;
    }
}
