// The caller's SSH key list (state 66): the keys in the order added, a pasted
// "ssh-ed25519 KEY comment" line adds one, "-N" takes the Nth away. A key is stored as the
// standard Base64 of its decoded blob, the form the SSH log-on looks up, so one key is one row.
#include "accounts/columns.h"
#include "accounts/settings.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/ssh_keys.h"

namespace {

// Lists a caller's SSH keys and takes one line of input to change them. ShowSshKeys prints the
// rows and asks; HandleSshKeyInput sorts the answer into leaving, DeleteKey or AddKey, and the
// last two lead back to the list. Nothing of the drawn list is remembered, so a typed number is
// looked up again in the sshkeys table. Both queries must therefore keep the same ORDER BY id, or
// a number would take away a different key from the one shown.
std::string Two(int v) {
    return (v < 10 ? "0" : "") + std::to_string(v);
}

std::string DateText(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return Two(t.day) + "/" + Two(t.month) + "/" + std::to_string(t.year);
}

// Works on the decoded blob, not on the Base64 text, and cuts the result to 30 characters to keep
// a list row short.
std::string KeyFingerprintOf(const std::string& base64) {
    std::string blob;
    Base64Decode(base64, blob);
    return ToUtf8(DecodeUtf8(SshKeyFingerprint(blob)).substr(0, 30));
}

void LogForNode(const Node& node, const std::string& what) {
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " " + what);
}

// Takes the 1-based number from the list. With three keys, "-2" skips one row and deletes the
// second; 0, a negative number or 4 does nothing. The id comes from a query limited to this user,
// which is what keeps the DELETE by id to the caller's own keys.
void DeleteKey(Node& node, int64_t number) {
    const int64_t count =
        QueryInt("SELECT COUNT(*) FROM sshkeys WHERE user = :u", {{":u", node.userId}});
    if (number <= 0 || number > count) return;
    const int64_t id =
        QueryInt("SELECT id FROM sshkeys WHERE user = :u ORDER BY id LIMIT 1 OFFSET :skip",
                 {{":u", node.userId}, {":skip", number - 1}});
    if (id > 0 && ExecSql("DELETE FROM sshkeys WHERE id = :id", {{":id", id}}))
        LogForNode(node, "took away an SSH key");
}

// Splits at single blanks: the type, the Base64 key, and the rest as the comment.
void AddKey(Node& node, const std::string& line) {
    // For "ssh-ed25519 AAAA me@home" the blanks are at 11 and 16, so the key is the 4 characters
    // from 12 and the comment starts at 17. With no blank the whole line becomes the type and the
    // key stays empty.
    const size_t first = line.find(' ');
    const std::string type = line.substr(0, first);
    std::string key, comment;
    if (first != std::string::npos) {
        const size_t second = line.find(' ', first + 1);
        key = line.substr(first + 1,
                          second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) {
            std::u32string rest = DecodeUtf8(TrimSpaces(line.substr(second + 1)));
            // Cut after decoding, so the limit counts characters and can't split a multi-byte one.
            if (rest.size() > 40) rest.resize(40);
            comment = ToUtf8(rest);
        }
    }
    std::string blob;
    // The order matters: Base64Decode fills the blob that IsEd25519KeyBlob then examines.
    if (type != "ssh-ed25519" || !Base64Decode(key, blob) || !IsEd25519KeyBlob(blob)) {
        PrintLine(node, "|12That isn't an ssh-ed25519 public key.");
        PressAKey(node, kStateSshKeys);
        return;
    }
    if (ExecSql("INSERT INTO sshkeys(user, key, comment, added) VALUES(:u, :k, :c, :now)",
                {{":u", node.userId},
                 {":k", Base64Encode(blob)},
                 {":c", comment},
                 {":now", NowSeconds()}})) {
        LogForNode(node, "added an SSH key");
        PrintLine(node, "|10Added.");
    } else {
        PrintLine(node, "|12That key is in use already.");
    }
    PressAKey(node, kStateSshKeys);
}

}  // namespace

void ShowSshKeys(Node& node) {
    ShowTitleBar(node, "Your SSH keys");
    PrintLine(node, "|07With a key here, |15ssh -p " + std::to_string(BoardSettings.ssh_port) +
                        " " + node.handle + "@" + BoardSettings.hostname +
                        "|07 logs you in with no password.");
    PrintLine(node,
              "|07Paste the line from your |15~/.ssh/id_ed25519.pub|07 (it starts "
              "|15ssh-ed25519|07).");
    SendNewLine(node);
    const auto rows =
        QueryRows("SELECT key, comment, added FROM sshkeys WHERE user = :u ORDER BY id",
                  {{":u", node.userId}});
    // Counts from 1 in id order, the numbering DeleteKey expects; after a removal the later keys
    // move up by one.
    int64_t number = 0;
    for (const SqlRow& row : rows) {
        PrintLine(node, "|15" + RightAligned(std::to_string(++number), 3) + "  |14" +
                            LeftAligned(row.Text(1), 24) + " |08" + KeyFingerprintOf(row.Text(0)) +
                            "  |07" + DateText(row.Int(2)));
    }
    if (rows.empty()) PrintLine(node, "|08  No keys yet.");
    SendNewLine(node);
    AskLine(node, "|07A key to add, |15-|07 and a number to take one away, Enter to go back: |15",
            kStateSshKeys, 700, "");
}

void HandleSshKeyInput(Node& node, const std::string& line) {
    const std::string text = TrimSpaces(line);
    // Trimming comes first, so a line of blanks counts as Enter. Guests are turned back here too,
    // before anything could be stored under user 0.
    if (node.userId == 0 || text.empty() || text == "\x1b") {
        GoToState(node, kStateSettings);
        return;
    }
    if (text[0] == '-') {
        DeleteKey(node, LeadingInteger(text.substr(1)));
        GoToState(node, kStateSshKeys);
        return;
    }
    AddKey(node, text);
}
