// The BinkP session steps: the opening lines, the commands received, the password check on
// the answering side (plain or CRAM-MD5, compared in constant time), the send list, the files
// received and how a session ends.
#include <sys/statvfs.h>

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "fidonet/binkp.h"
#include "fidonet/fido_log.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace {

// Moves a session from its opening lines through authorization to its result, with all state in
// the BinkpSession that the frame layer and the calling and answering loops share.
// HandleBinkpCommand gets the commands cut out by the frame layer; both sides then meet in
// AuthorizeBinkpSession, which fills the send list. An incoming file is opened as a .part by
// ReceiveFile, filled by the frame layer, then renamed and acknowledged by FinishReceivedFile.
// Replies are only queued here, so the loops must flush them. The enumerators travel as the
// frame's number byte, so their order is part of the protocol.
enum { kNul = 0, kAdr, kPwd, kFile, kOk, kEob, kGot, kErr, kBsy, kGet, kSkip };

// Runs of spaces give no empty words: "a  b" yields "a" and "b", since the second space is found
// at i itself and nothing is pushed.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= text.size()) {
        const size_t sp = text.find(' ', i);
        const size_t end = sp == std::string::npos ? text.size() : sp;
        if (end > i) out.push_back(text.substr(i, end - i));
        if (sp == std::string::npos) break;
        i = sp + 1;
    }
    return out;
}

// A missing word comes back as an empty string, so callers needn't check the count.
std::string Word(const std::string& text, size_t n) {
    const auto w = Words(text);
    return n < w.size() ? w[n] : std::string();
}

// "05 Mar 2026 14:07:09" of the local clock.
std::string OpeningTime() {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month counts from 1, so 3 picks kMonths[2], "Mar"; the remainder keeps a month above 12
    // inside the table.
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char text[40];
    std::snprintf(text, sizeof text, "%02d %s %04d %02d:%02d:%02d", t.day,
                  kMonths[(t.month - 1) % 12], t.year, t.hour, t.minute, t.second);
    return text;
}

// A whole decimal number of 0 or more, else -1.
int64_t SizeWord(const std::string& word) {
    // 18 digits stay below the int64_t limit of about 9.2e18, so the sum can't overflow. A sign
    // counts as a non-digit and gives -1.
    if (word.empty() || word.size() > 18) return -1;
    int64_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Counts the blocks open to ordinary processes, not those reserved for root. -1 means the file
// system couldn't be asked, and ReceiveFile then goes on without the disk check.
int64_t FreeBytes(const std::string& folder) {
    struct statvfs v {};
    if (statvfs(folder.c_str(), &v) != 0) return -1;
    return static_cast<int64_t>(v.f_bavail) * static_cast<int64_t>(v.f_frsize);
}

// The peer gets its own announcement back, so it can match the skip to its file; the log gets at
// most 80 bytes of the name, without control characters.
void SkipFile(BinkpSession& s, const std::string& text, const std::string& why) {
    LogFidoLine("skipped " + StripControlChars(Word(text, 0).substr(0, 80)) + " from " +
                (s.link ? s.link->addressText : StripControlChars(s.peerAddresses)) + ": " + why);
    SendBinkpCommand(s, kSkip, text);
}

// An unlisted caller's link points at the session's own peerRecord, so a non-null link alone
// doesn't prove a configured one.
bool IsConfiguredLink(const BinkpSession& s) {
    return s.link && s.link != &s.peerRecord;
}

// The refusals come before any in* field is set. A refused file thus leaves inFile null, and the
// frame layer drops the data that follows.
void ReceiveFile(BinkpSession& s, const std::string& text) {
    if (!s.authorized) {
        FailBinkpSession(s, "Files before a password", true);
        return;
    }
    if (s.inFile) {
        std::fclose(s.inFile);  // its .part file stays
        s.inFile = nullptr;
    }
    const auto w = Words(text);
    std::string why;
    const std::string name = ReceivedFileName(w.empty() ? std::string() : w[0], why);
    const int64_t size = SizeWord(w.size() > 1 ? w[1] : std::string());
    // The announcement as it came, for the M_SKIP.
    const std::string said = TrimSpaces(text);
    if (name.empty()) return SkipFile(s, said, why);
    if (size < 0) return SkipFile(s, said, "its size isn't a number");
    if (!IsConfiguredLink(s) && size > kBinkpStrangerFileCap)
        return SkipFile(s, said, "over 4 MiB from a system that isn't a link");
    const int64_t free = FreeBytes(s.inboundFolder);
    // A free count of -1 passes. Otherwise the reserve must still be there after the whole
    // announced size is taken off.
    if (free >= 0 && free - size < kBinkpFreeReserve)
        return SkipFile(s, said, "the inbound's disk is nearly full");
    s.inName = name;
    // An empty announcement gave an empty name and was skipped above, so w[0] exists. It is kept
    // still escaped because M_GOT must repeat the peer's spelling.
    s.inAnnounced = w[0];
    s.inSize = size;
    s.inTime = LeadingInteger(w.size() > 2 ? w[2] : std::string());
    s.inGot = 0;
    s.inPartPath = s.inboundFolder + name + ".part";
    // Mode "wb" empties a .part left under the same name, which fits inGot starting at 0.
    s.inFile = std::fopen(s.inPartPath.c_str(), "wb");
    if (!s.inFile) {
        FailBinkpSession(s, "Can't write " + name, true);
        return;
    }
    // An empty file has no data frame to complete it, so it is finished and acknowledged here.
    if (s.inSize == 0) FinishReceivedFile(s);
}

// Entries of awaiting are "name|path". M_GOT deletes the sent file, M_GET queues it again, and
// M_SKIP only drops the entry, so the file stays in the outbound folder for a later session. A
// name that isn't awaited changes nothing.
void SentFileAnswered(BinkpSession& s, const std::string& text, int number) {
    // Compared unescaped, so a peer that writes its escapes another way still matches.
    const std::string name = UnescapeBinkpName(Word(text, 0));
    for (size_t i = 0; i < s.awaiting.size(); ++i) {
        const std::string& entry = s.awaiting[i];
        const size_t bar = entry.find('|');
        if (std::string_view(entry).substr(0, bar) != name) continue;
        const std::string path = entry.substr(bar + 1);
        s.awaiting.erase(s.awaiting.begin() + static_cast<long>(i));
        if (number == kGot) {
            DeleteFile(path);
            ++s.sentCount;
        } else if (number == kGet) {
            s.sendList.push_back(path);
            // The end of batch has to be sent again after the requeued file.
            s.eobSent = false;
        }
        return;
    }
}

// Relies on the addresses stored by an earlier M_ADR. Each accepted path sets s.link before
// AuthorizeBinkpSession, which reads it.
void CheckPassword(BinkpSession& s, const std::string& text) {
    FidoLink* link = FindLinkByAddresses(s);
    if (link) {
        s.link = link;
        if (link->password.empty()) {
            SendBinkpCommand(s, kOk, "non-secure");
        } else {
            bool match;
            // The digest is accepted only if this side issued a challenge; other text is compared
            // as a plain password. The peer's hex is put in lower case first.
            if (text.compare(0, 9, "CRAM-MD5-") == 0 && !s.ourChallenge.empty())
                match = ConstantTimeEqual(LowerAscii(text.substr(9)),
                                          CramMd5Digest(s.ourChallenge, link->password));
            else
                match = ConstantTimeEqual(text, link->password);
            if (!match) {
                s.link = nullptr;
                FailBinkpSession(s, "Bad password", true);
                return;
            }
            SendBinkpCommand(s, kOk, "secure");
        }
        AuthorizeBinkpSession(s);
        return;
    }
    if (FidoSettings.unsecure != 1) {
        FailBinkpSession(s, "No link for " + s.peerAddresses + " here", true);
        return;
    }
    // Anyone may claim any address: a caller that isn't a link gets a record of its own and
    // never the crash mail waiting for the address it names.
    FidoAddress address;
    ParseFidoAddress(Word(s.peerAddresses, 0), address);
    s.peerRecord = FidoLink{};
    s.peerRecord.address = address;
    s.peerRecord.addressText = FormatFidoAddress(address);
    s.link = &s.peerRecord;
    // Replaces the folder set by the opening, so files from unlisted callers land apart from those
    // of links. It must happen before authorization, which lets files in.
    s.inboundFolder = FidoSettings.inbound + "unsecure/";
    MakeFolders(s.inboundFolder);
    SendBinkpCommand(s, kOk, "non-secure");
    AuthorizeBinkpSession(s);
}

}  // namespace

// The hex challenge is turned back into bytes, "1f" into 1 * 16 + 15 = 31, and hashed with the
// password as the key. A character that isn't a hex digit counts as 0, and an odd last digit is
// ignored.
std::string CramMd5Digest(std::string_view challengeHex, std::string_view password) {
    auto nibble = [](char c) { return std::max(0, HexDigitValue(c)); };
    std::string challenge;
    for (size_t i = 0; i + 1 < challengeHex.size(); i += 2)
        challenge += static_cast<char>(nibble(challengeHex[i]) * 16 + nibble(challengeHex[i + 1]));
    return HexText(HmacMd5(password, challenge));
}

void SendBinkpOpening(BinkpSession& s) {
    // Both clocks start here: the authorization limit runs from openedAt, the idle limit from
    // lastActivity.
    s.lastActivity = s.openedAt = TickMs();
    if (s.inboundFolder.empty()) s.inboundFolder = FidoSettings.inbound;
    SendBinkpCommand(s, kNul, "SYS " + BoardSettings.name);
    SendBinkpCommand(s, kNul, "ZYZ " + BoardSettings.sysop);
    SendBinkpCommand(s, kNul, "LOC " + BoardSettings.location);
    SendBinkpCommand(s, kNul, "NDL 115200,TCP,BINKP");
    SendBinkpCommand(s, kNul, "TIME " + OpeningTime());
    SendBinkpCommand(s, kNul, std::string("VER Orvik/") + kSoftwareVersion + " binkp/1.0");
    // The challenge must precede the addresses: a caller answers M_ADR with its password at once
    // and can use only a challenge it already has. New random bytes for each session keep an
    // earlier digest from matching.
    if (!s.weCalled) {
        s.ourChallenge = HexText(RandomBytes(16));
        SendBinkpCommand(s, kNul, "OPT CRAM-MD5-" + s.ourChallenge);
    }
    std::string own = FidoSettings.address;
    if (!FidoSettings.domain.empty()) own += "@" + FidoSettings.domain;
    SendBinkpCommand(s, kAdr, own);
}

// Returns the link itself, not a copy, because the M_ADR step compares pointers. The peer's
// address order decides when several match.
FidoLink* FindLinkByAddresses(BinkpSession& s) {
    for (const std::string& word : Words(s.peerAddresses)) {
        FidoAddress a;
        if (!ParseFidoAddress(word, a)) continue;
        // A crash call accepts only the address it was made for and never looks in FidoLinks.
        if (s.weCalled && s.link && s.link->crash) {
            if (FidoAddressEquals(a, s.link->address)) return s.link;
            continue;
        }
        for (FidoLink& link : FidoLinks)
            if (FidoAddressEquals(a, link.address)) return &link;
    }
    return nullptr;
}

void HandleBinkpCommand(BinkpSession& s, int number, const std::string& text) {
    switch (number) {
        case kNul:
            if (text.compare(0, 13, "OPT CRAM-MD5-") == 0) {
                // The challenge ends at the next space: "OPT CRAM-MD5-ab12 X" gives "ab12". The
                // branch below finds it when other options come first.
                const size_t end = text.find(' ', 13);
                s.peerChallenge = TrimSpaces(
                    text.substr(13, end == std::string::npos ? std::string::npos : end - 13));
            } else if (text.compare(0, 4, "OPT ") == 0 &&
                       text.find("CRAM-MD5-") != std::string::npos) {
                for (const std::string& w : Words(text))
                    if (w.compare(0, 9, "CRAM-MD5-") == 0) s.peerChallenge = w.substr(9);
            }
            break;
        case kAdr:
            s.peerAddresses = TrimSpaces(text);
            // The answering side only stores the addresses and waits for M_PWD.
            if (!s.weCalled) break;
            // The password goes out only after the peer has named the address of the link being
            // called.
            if (FindLinkByAddresses(s) != s.link || !s.link) {
                FailBinkpSession(s, "You aren't " + (s.link ? s.link->addressText : ""), true);
                break;
            }
            if (s.link->password.empty())
                SendBinkpCommand(s, kPwd, "-");
            else if (!s.peerChallenge.empty())
                SendBinkpCommand(s, kPwd,
                                 "CRAM-MD5-" + CramMd5Digest(s.peerChallenge, s.link->password));
            else
                SendBinkpCommand(s, kPwd, s.link->password);
            break;
        case kPwd:
            // A password sent after authorization or after a failure is ignored, so the outcome
            // can't be changed by trying again.
            if (!s.weCalled && !s.authorized && !s.finished) CheckPassword(s, text);
            break;
        case kFile:
            ReceiveFile(s, text);
            break;
        case kOk:
            if (s.weCalled && !s.authorized) AuthorizeBinkpSession(s);
            break;
        case kEob:
            s.peerEob = true;
            break;
        case kGot:
        case kSkip:
        case kGet:
            SentFileAnswered(s, text, number);
            break;
        case kErr:
            // The peer ended the session itself, so no M_ERR goes back.
            FailBinkpSession(s, "they said: " + StripControlChars(text), false);
            break;
        case kBsy:
            FailBinkpSession(s, "busy: " + StripControlChars(text), false);
            break;
        default:
            break;
    }
}

// Needs s.link set, as the log line reads it without a check.
void AuthorizeBinkpSession(BinkpSession& s) {
    s.authorized = true;
    BuildSendList(s);
    const size_t n = s.sendList.size();
    LogFidoLine("session with " + s.link->addressText + (s.weCalled ? " (we called)" : "") + ": " +
                CountedText(int64_t(n), "file") + " to send");
}

// Unlisted callers get nothing. Hidden names, folders and names ending in ".tmp" in either case
// are passed over. Paths are joined without a separator, so the folder must end in "/".
void BuildSendList(BinkpSession& s) {
    if (!s.link || s.link == &s.peerRecord || s.link->outboundFolder.empty()) return;
    const std::string& folder = s.link->outboundFolder;
    for (const std::string& name : ListFolder(folder, "*")) {
        if (name.empty() || name[0] == '.') continue;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && LowerAscii(name.substr(dot + 1)) == "tmp") continue;
        const FileFacts f = StatFile(folder + name);
        if (f.exists && !f.folder) s.sendList.push_back(folder + name);
    }
}

// Needs inFile open, and runs once the announced size has been written.
void FinishReceivedFile(BinkpSession& s) {
    std::fclose(s.inFile);
    s.inFile = nullptr;
    std::string target = s.inboundFolder + s.inName;
    const size_t dot = s.inName.rfind('.');
    const std::string stem = dot == std::string::npos ? s.inName : s.inName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : s.inName.substr(dot);
    // A taken name gets a number before its extension: with "a.pkt" present the file becomes
    // "a-1.pkt", then "a-2.pkt", so nothing already received is overwritten.
    for (int n = 1; PathExists(target); ++n)
        target = s.inboundFolder + stem + "-" + std::to_string(n) + ext;
    RenameFile(s.inPartPath, target);
    s.inPartPath.clear();
    SendBinkpCommand(
        s, kGot, s.inAnnounced + " " + std::to_string(s.inSize) + " " + std::to_string(s.inTime));
    ++s.receivedCount;
}

// Doesn't close the connection: the loops close it once finished is set and the queue, with any
// M_ERR, has drained. A later call replaces the text.
void FailBinkpSession(BinkpSession& s, const std::string& text, bool tell) {
    if (tell) SendBinkpCommand(s, kErr, text);
    s.failureText = text;
    s.finished = true;
    s.succeeded = false;
}

void BinkpConnectionLost(BinkpSession& s) {
    if (s.finished) return;
    // A hang-up counts as success only if the peer has sent its end of batch and no file is open,
    // queued or unanswered in either direction.
    if (s.authorized && s.peerEob && !s.inFile && !s.outFile && s.awaiting.empty() &&
        s.sendList.empty()) {
        s.finished = s.succeeded = true;
        return;
    }
    FailBinkpSession(s, "they hung up", false);
}

std::string BinkpResultText(const BinkpSession& s) {
    if (s.succeeded)
        return "done: " + std::to_string(s.sentCount) + " sent, " +
               std::to_string(s.receivedCount) + " received";
    return "failed: " + s.failureText;
}

void FreeBinkpSession(BinkpSession& s) {
    if (s.outFile) std::fclose(s.outFile);
    s.outFile = nullptr;
    // A file still open here is incomplete, so its .part goes too.
    if (s.inFile) {
        std::fclose(s.inFile);
        s.inFile = nullptr;
        DeleteFile(s.inPartPath);
    }
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The result and the counts stay readable afterwards.
    std::vector<uint8_t>().swap(s.inputBuffer);
    std::vector<uint8_t>().swap(s.sendBuffer);
    s.inputLength = s.sendLength = s.sendDone = 0;
}
