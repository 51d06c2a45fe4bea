// States 46 (Offline mail), 47 (packet download choice) and 48 (REP upload choice), and the
// follow-up of their transfers.
#include "files/qwk_screens.h"

#include <vector>

#include "accounts/main_menu.h"
#include "core/database.h"
#include "core/log.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/qwk.h"
#include "files/qwk_links.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "messages/message_base.h"
#include "messages/safe_text.h"
#include "platform/files.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "web/bbs/offline_mail_web.h"
#include "web/bbs/pending_read.h"

namespace {

// Draws the Offline mail screens and acts on their keys. ShowOfflineMail prints what is waiting
// and prompts for state 46. From there D packs a packet and asks how to send it, while U asks how
// the replies will come; both lead to the transfer engine or to a web link. The packet's path and
// pending list wait in node.vars between the screens. "xferFor" makes FinishTransfer hand the
// ended transfer to MarkQwkPacketRead, which marks the messages read or imports the replies and
// leads back to state 46.
bool OnWebTerminal(const Node& node) {
    return node.connKind == kConnWebTerminal;
}

// Z, Y and X as protocols; -1 for any other key.
int64_t ProtocolOfKey(const std::string& k) {
    if (k == "Z") return kProtocolZmodem;
    if (k == "Y") return kProtocolYmodem;
    if (k == "X") return kProtocolXmodem;
    return -1;
}

// One fixed name in the user's own folder, so each upload reuses the same path;
// HandleRepUploadChoice deletes what is there before the engine starts.
std::string RepUploadPath(const Node& node) {
    return QwkUserFolder(node.userId) + "upload.rep";
}

// A new web link shown with its line, or the failure to draw its token; back to 46 after a key.
void ShowLink(Node& node, const std::string& token, const std::string& intro,
              const std::string& url) {
    // The callers build url before this test, so after a failed token it holds an address with an
    // empty token part and must not be shown.
    if (token.empty()) {
        PrintLine(node, "|12The link couldn't be made.");
    } else {
        SendNewLine(node);
        PrintLine(node, intro);
        PrintLine(node, "|15" + url);
    }
    PressAKey(node, kStateQwk);
}

// The start of a packet or reply transfer: the line, then "xferFor" set for its end.
void AnnounceTransfer(Node& node, int64_t protocol, const char* way, const char* what) {
    SendNewLine(node);
    PrintLine(node, "|07Start your " + TransferProtocolName(protocol, false) + " " + way +
                        " now. (Ctrl-X a few times to cancel.)");
    // Has to be set before the engine starts: FinishTransfer reads it to choose between the
    // offline-mail follow-up and the file-area ending. Left empty, the transfer would return to
    // the file list and nothing would be marked or imported.
    node.vars["xferFor"] = what;
}

// The result of PackQwkPacket picks the path: 0 is nothing new, a negative value a failure, a
// positive one the number of messages. Only the last stores a path and a pending list, so after
// the other two node.vars still holds those of an earlier packet.
void Pack(Node& node) {
    SendNewLine(node);
    RenderPipeText(node, "|07Packing... ");
    std::string pending;
    const int64_t count = PackQwkPacket(node.userId, node.level, node.handle, pending);
    if (count == 0) {
        PrintLine(node, "|07there's nothing new.");
        PressAKey(node, kStateQwk);
        return;
    }
    if (count < 0) {
        PrintLine(node, "|12it couldn't be made.");
        PressAKey(node, kStateQwk);
        return;
    }
    const std::string id = QwkPacketId();
    const std::string path = QwkUserFolder(node.userId) + id + ".QWK";
    // Kept until the transfer ends: MarkQwkPacketRead passes the list to MarkPendingRead only when
    // the download went well, so a cancelled one marks nothing.
    node.vars["qwkPending"] = pending;
    node.vars["qwkFile"] = path;
    PrintLine(node, "|15" + std::to_string(count) + "|07 messages, |15" +
                        ByteSizeText(FileSize(path)) + "|07.");
    PrintLine(node, "|07Download |15" + id + ".QWK|07 by:");
    // HandleQwkDownloadChoice turns Z, Y and X away on the web terminal too, so the two must
    // change together.
    if (!OnWebTerminal(node)) {
        PrintLine(node, "|08 [|15Z|08] |07ZMODEM");
        PrintLine(node, "|08 [|15Y|08] |07YMODEM");
        PrintLine(node, "|08 [|15X|08] |07XMODEM (CRC)");
    }
    if (QwkWebLinksOffered()) PrintLine(node, "|08 [|15W|08] |07a web link (good for 30 minutes)");
    ShowPrompt(node, "|08 [|15Q|08] |07neither |15", kStateQwkDownload);
}

// Nothing is prepared here: the folder and the path are set up by HandleRepUploadChoice once a
// protocol is picked.
void AskForReplies(Node& node) {
    const std::string id = QwkPacketId();
    SendNewLine(node);
    if (OnWebTerminal(node)) {
        PrintLine(node, "|07Upload |15" + id + ".REP|07 from a web page: |15W|07.");
    } else {
        PrintLine(node,
                  "|07Send |15" + id + ".REP|07 by |15Z|07MODEM, |15Y|07MODEM or |15X|07MODEM" +
                      (QwkWebLinksOffered() ? ", or |15W|07 for a web page to upload it" : "") +
                      ".");
    }
    ShowPrompt(node, "|08(Q to stop) |15", kStateQwkUpload);
}

// The address ends up in a PrintLine string, where pipe codes are interpreted, so it goes through
// SafeWrittenText as the lines of the import report do.
std::string SafeBaseUrl() {
    return SafeWrittenText(WebBaseUrl());
}

}  // namespace

int QwkWebLinksServedForTests = -1;

bool QwkWebLinksOffered() {
    // Any value of 0 or more replaces the web side's answer but not the port test below: with
    // http_port 0 the links stay hidden even when a test sets 1.
    const bool served = QwkWebLinksServedForTests >= 0 ? QwkWebLinksServedForTests != 0
                                                       : WebOfflineMailLinksServed();
    return BoardSettings.http_port != 0 && served;
}

void ShowOfflineMail(Node& node) {
    // The key handlers use node.userId for folders and links without testing it, so a caller with
    // id 0 is turned back here, before the prompt opens state 46.
    if (node.userId == 0) {
        PrintLine(node, "|CR|12Offline mail is for members: type NEW at the login to join.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    ShowTitleBar(node, "Offline mail (QWK)");
    std::vector<AreaListRow> areas;
    QueryReadableAreas(node.userId, node.level, areas);
    // Adds up the unread counts of the areas this user may read: 3, 0 and 5 give 8 new messages.
    // Private mail is counted apart.
    int64_t fresh = 0;
    for (const AreaListRow& a : areas) fresh += a.unread;
    const int64_t mail = QueryInt("SELECT COUNT(*) FROM mail WHERE touser = :u AND isread = 0",
                                  {{":u", node.userId}});
    const std::string id = QwkPacketId();
    SendNewLine(node);
    PrintLine(node,
              "|07Read your messages offline, in a QWK reader (MultiMail, OLX, Blue Wave...):");
    PrintLine(node,
              "|07download a packet of what's new, reply in your reader, and upload its .REP.");
    SendNewLine(node);
    PrintLine(node, "|07Waiting for you: |15" + std::to_string(fresh) + "|07 new messages, |15" +
                        std::to_string(mail) + "|07 private.  |08(packet |07" + id + ".QWK|08)");
    SendNewLine(node);
    PrintMenuItem(node, "D", "Download the new messages", 36);
    SendNewLine(node);
    PrintMenuItem(node, "U", "Upload replies (" + id + ".REP)", 36);
    SendNewLine(node);
    PrintMenuItem(node, "Q", "Back", 36);
    SendNewLine(node);
    SendNewLine(node);
    ShowPrompt(node, "|14Offline mail |08» |15", kStateQwk);
}

// Any key not named here does nothing, and the state stays as it is.
void HandleOfflineMailKey(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "D") {
        Pack(node);
    } else if (k == "U") {
        AskForReplies(node);
    } else if (k == "Q" || k == "ESC" || k == "ENTER") {
        GoToState(node, kStateMainMenu);
    }
}

void HandleQwkDownloadChoice(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    const int64_t protocol = ProtocolOfKey(k);
    if (protocol >= 0) {
        if (OnWebTerminal(node)) {
            GoToState(node, kStateQwk);
            return;
        }
        AnnounceTransfer(node, protocol, "download", "qwk");
        // The path was stored by Pack on the way into this state. With oneK false XMODEM keeps to
        // 128-byte blocks; StartDownload turns 1K on for YMODEM by itself.
        StartDownload(node, Var(node, "qwkFile"), protocol, false);
        // StartDownload returns without touching the mode when the file can't be read, so a mode
        // still at kModeNone is the sign of that failure.
        if (node.transferMode == kModeNone) {
            // The send never started: no later transfer of the call is taken for the packet's,
            // and the key leads back here rather than to a file list.
            node.vars["xferFor"] = "";
            node.vars["next"] = std::to_string(kStateQwk);
        }
        return;
    }
    if (k == "W") {
        // While links aren't offered W is ignored and the prompt stays open, unlike the other
        // keys, which go back to state 46.
        if (!QwkWebLinksOffered()) return;
        const std::string token =
            AddQwkPacketLink(node.userId, Var(node, "qwkFile"), Var(node, "qwkPending"));
        ShowLink(node, token, "|07Your packet (the messages count as read once it's fetched):",
                 SafeBaseUrl() + "/qwk/" + token + "/" + QwkPacketId() + ".QWK");
        return;
    }
    GoToState(node, kStateQwk);
}

void HandleRepUploadChoice(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    const int64_t protocol = ProtocolOfKey(k);
    if (protocol >= 0) {
        if (OnWebTerminal(node)) {
            GoToState(node, kStateQwk);
            return;
        }
        // The engine writes the file only at the end of the upload, so the folder has to be there
        // by then; a member who never packed a packet may not have one yet.
        MakeQwkUserFolder(node.userId);
        const std::string path = RepUploadPath(node);
        DeleteFile(path);
        AnnounceTransfer(node, protocol, "upload", "rep");
        // StartUpload has no failure path of its own, so no test of the mode follows as it does
        // after StartDownload.
        StartUpload(node, path, protocol);
        return;
    }
    if (k == "W") {
        if (!QwkWebLinksOffered()) return;
        const std::string token = AddRepLink(node.userId);
        ShowLink(node, token, "|07Open this page and choose your .REP file (good for 30 minutes):",
                 SafeBaseUrl() + "/rep/" + token);
        return;
    }
    GoToState(node, kStateQwk);
}

// FinishTransfer calls this after printing the result, for failed transfers too: those mark and
// import nothing and just lead back to state 46 after a key.
void MarkQwkPacketRead(Node& node, bool ok) {
    const std::string what = Var(node, "xferFor");
    // Cleared before the work below, so the next transfer of the call ends as an ordinary one
    // unless it is marked again.
    node.vars["xferFor"] = "";
    if (ok && what == "qwk") {
        MarkPendingRead(node.userId, Var(node, "qwkPending"));
        PrintLine(node, "|07The messages in it count as read now.");
        LogLine("qwk: " + node.handle + " downloaded a packet");
    } else if (ok && what == "rep") {
        const std::string report = ImportRepPacket(node.userId, node.transferFile);
        // The upload is removed whatever the import reported.
        DeleteFile(node.transferFile);
        // The report quotes the replies' own subjects and names: shown, never interpreted.
        bool first = true;
        for (const std::string& line : SplitLines(report)) {
            // The colour code is joined on after SafeWrittenText, so it still works as a code
            // while pipes in the line itself do not.
            PrintLine(node, (first ? "|07" : "") + SafeWrittenText(line));
            first = false;
        }
    }
    PressAKey(node, kStateQwk);
}
