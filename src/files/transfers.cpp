// The transfer engine's frame: starting, byte dispatch, time-outs and the one end of every
// transfer with its message, log line, counters and the upload's FILES.BBS line.
#include "files/transfers.h"

#include "accounts/badges.h"
#include "core/database.h"
#include "core/log.h"
#include "core/screen_states.h"
#include "files/file_areas.h"
#include "files/transfer_state.h"
#include "files/xmodem.h"
#include "files/zmodem.h"
#include "messages/notices.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "terminal/intake.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/telnet.h"

namespace {

// Runs the part of a file transfer that the protocols share. StartDownload and StartUpload fill
// the node's transfer words and call BeginTransfer, which puts the node in the transfer state.
// From then on TransferBytes passes received bytes to the XMODEM or ZMODEM code by mode, and
// CheckTransferProgress gives that code its time-outs. FinishTransfer sets the mode back to
// kModeNone and then either hands over to MarkQwkPacketRead or does the file-area bookkeeping.
void LogTransfer(Node& node, const std::string& message) {
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + ": " + message);
}

// Relies on "ulName", "ulDesc" and "farea" still being set when the upload ends. A description "A
// game" from Sam gives the padded name, then "A game [Sam]" and CR LF.
void AppendFilesBbsLine(Node& node) {
    std::string line =
        PadFileName(Var(node, "ulName")) + " " + Var(node, "ulDesc") + " [" + node.handle + "]\r\n";
    AppendToFile(FileAreaPath(Var(node, "farea")) + "/FILES.BBS", line);
}

}  // namespace

std::string TransferProtocolName(int64_t protocol, bool oneK) {
    if (protocol == kProtocolZmodem) return "ZMODEM";
    if (protocol == kProtocolYmodem) return "YMODEM";
    return oneK ? "XMODEM-1K" : "XMODEM";
}

void BeginTransfer(Node& node) {
    TransferBytesHook = TransferBytes;
    BeginTelnetTransfer(node);
    Tw(node, kTwErrors) = 0;
    Tw(node, kTwCanCount) = 0;
    Tw(node, kTwLastMs) = TickMs();
    node.transferStartMs = TickMs();
    node.step = kStepNone;
    node.state = kStateTransfer;
    node.vars["quiet"] = "1";
    // Empty means that YMODEM's block 0 hasn't gone out yet; XmodemSendReply tests this at the
    // receiver's first request.
    node.vars["ymHeader"] = "";
}

void StartDownload(Node& node, const std::string& path, int64_t protocol, bool oneK) {
    FileFacts facts = StatFile(path);
    // Opened only to prove that it can be read, then closed again; SendNextXmodemBlock opens it
    // anew for each block. A failure leaves the words and the mode untouched, which
    // HandleQwkDownloadChoice relies on.
    std::FILE* f = facts.exists && !facts.folder ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!f) {
        PrintLine(node, "|12That file can't be read.");
        PressAKey(node, kStateFilesList);
        return;
    }
    std::fclose(f);
    // ZMODEM's positions are 32 bits.
    if (protocol == kProtocolZmodem && facts.size >= (int64_t{1} << 32)) {
        PrintLine(node, "|12That file can't be read.");
        PressAKey(node, kStateFilesList);
        return;
    }
    for (int64_t& w : node.transferWords) w = 0;
    node.transferData.clear();
    Tw(node, kTwSize) = facts.size;
    // Data blocks count from 1, as number 0 is YMODEM's header.
    Tw(node, kTwBlock) = 1;
    Tw(node, kTwProtocol) = protocol;
    Tw(node, kTwOneK) = oneK || protocol == kProtocolYmodem;
    Tw(node, kTwUpload) = 0;
    node.transferFile = path;
    BeginTransfer(node);
    if (protocol == kProtocolZmodem) {
        node.transferMode = kModeZmodem;
        StartZmodemSend(node);
        return;
    }
    node.transferMode = kModeSendStart;
}

void StartUpload(Node& node, const std::string& path, int64_t protocol) {
    for (int64_t& w : node.transferWords) w = 0;
    node.transferFile = path;
    // AppendReceivedData grows this buffer as needed; kTwSize, not the vector's size, tells how
    // much of it is filled.
    node.transferData.assign(65536, 0);
    Tw(node, kTwProtocol) = protocol;
    // YMODEM sends name and size in block 0 first; the data starts at 1.
    Tw(node, kTwBlock) = protocol == kProtocolYmodem ? 0 : 1;
    Tw(node, kTwCrc16) = 1;
    Tw(node, kTwUpload) = 1;
    // Room for the largest XMODEM frame: 3 + 1024 + 2 = 1029 bytes.
    if (node.transferBlock.size() < 4096) node.transferBlock.assign(4096, 0);
    BeginTransfer(node);
    // -1 stands for no announced size, so SaveReceivedFile won't cut the file to it.
    node.vars["ymSize"] = "-1";
    node.vars["eots"] = "0";
    if (protocol == kProtocolZmodem) {
        node.transferMode = kModeZmodem;
        StartZmodemReceive(node);
        return;
    }
    node.transferMode = kModeReceiveStart;
    // Has to follow BeginTransfer, which sets the time. Zero makes the first XmodemTick send its
    // opening 'C' at once instead of waiting 3 seconds.
    Tw(node, kTwLastMs) = 0;
}

// The range tests rest on the order of TransferMode: 1 to 6 send, 7 to 9 receive, 10 is ZMODEM. A
// new mode must be placed to fit.
void TransferByte(Node& node, uint8_t byte) {
    if (node.transferMode >= kModeSendStart && node.transferMode <= kModeSendEndBlock)
        XmodemSendReply(node, byte);
    else if (node.transferMode >= kModeReceiveStart && node.transferMode <= kModeReceiveEnd)
        XmodemReceiveByte(node, byte);
    else if (node.transferMode == kModeZmodem)
        ZmodemReceiveByte(node, byte);
}

// The mode is tested again before each step because any byte may end the transfer. If the third of
// ten bytes does, 3 is returned and the other seven are left to the caller.
size_t TransferBytes(Node& node, const uint8_t* bytes, size_t count) {
    size_t i = 0;
    while (i < count && node.transferMode != 0) {
        if (node.transferMode == kModeZmodem)
            i += ZmodemReceiveBytes(node, bytes + i, count - i);
        else
            TransferByte(node, bytes[i++]);
    }
    return i;
}

void CheckTransferProgress(Node& node) {
    // Every transfer started here has a path; a mode set by other code is not timed here.
    if (node.transferFile.empty()) return;
    if (node.transferMode >= kModeSendStart && node.transferMode <= kModeReceiveEnd)
        XmodemTick(node);
    else if (node.transferMode == kModeZmodem)
        ZmodemTick(node);
}

void FinishTransfer(Node& node, bool ok, const std::string& message) {
    const bool upload = Tw(node, kTwUpload) != 0;
    // Stops the loop in TransferBytes and the time-outs. The swap below frees the received bytes,
    // so a caller must return after this method and not touch them again.
    node.transferMode = kModeNone;
    std::vector<uint8_t>().swap(node.transferData);
    SendNewLine(node);
    SendNewLine(node);
    PrintLine(node, (ok ? "|10" : "|12") + message);
    // A marked transfer skips the user's counters, the notice and the badges, and
    // MarkQwkPacketRead picks the next screen.
    if (!Var(node, "xferFor").empty()) {
        LogTransfer(node, message);
        MarkQwkPacketRead(node, ok);
        return;
    }
    if (ok && upload && !Var(node, "ulName").empty()) {
        AppendFilesBbsLine(node);
        AddToUserInt(node.userId, "uploads", 1);
        NotifyAll("|13** " + node.handle + " uploaded " + Var(node, "ulName") + " **", node.number);
        AwardBadges(node.userId);
        // Emptied once used, so a later upload that sets no name isn't announced under this one.
        node.vars["ulName"] = "";
    }
    // The user's own counter. FinishDownload adds to the overall statistic for XMODEM and YMODEM,
    // so a packet sent that way counts there but not here.
    if (ok && !upload) AddToUserInt(node.userId, "downloads", 1);
    LogTransfer(node, message);
    PressAKey(node, kStateFilesList);
}
