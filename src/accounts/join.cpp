// The joining dialogue (states 4 to 8).
#include "accounts/join.h"

#include <array>
#include <cstdint>

#include "accounts/accounts.h"
#include "accounts/login.h"
#include "accounts/node_wait.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Write new words in capitals, since the handle is upper-cased before the comparison. Most of
// these are commands at the handle prompt, where HandleLoginHandle acts on them before it looks up
// an account, so their owner could never log on. The size must match the list: spare places would
// be null pointers, which IsUsableHandle would then compare with.
constexpr std::array<const char*, 10> kReservedHandles = {
    "NEW", "GUEST", "ALL", "SYSOP", "OFF", "BYE", "QUIT", "LOGOFF", "ORVIK", "PLAIN"};

void AskJoinHandle(Node& node) {
    AskLine(node, "|11Handle: |15", kStateJoinHandle, 20, "");
}

void AskJoinPassword(Node& node) {
    AskPassword(node, "|11Password (4 or more characters): |15", kStateJoinPassword);
}

// The account from the answers so far and the password's hash, then the log-on.
void MakeAccount(Node& node, int64_t charset, const std::string& hash) {
    const std::string handle = Var(node, "newHandle");
    // A serial call is recorded under the loopback address instead of the node's own.
    const std::string address = node.connKind == kConnSerial ? "127.0.0.1" : node.address;
    const int64_t id = CreateUserWithHash(handle, hash, Var(node, "newLocation"),
                                          BoardSettings.new_user_level, address);
    // There is no going back to a question here: the typed password has already been dropped from
    // the node, so the call ends.
    if (id <= 0) {
        PrintLine(node, "|12Something went wrong making your account. Please try again later.");
        HangUp(node);
        return;
    }
    // Both settings must be stored before FinishLogin, which loads the row again and takes them
    // from it.
    SetUserInt(id, "charset", charset);
    SetUserInt(id, "colour", node.ansi ? 1 : 0);
    AddToStat("users", 1);
    LogLine("node " + std::to_string(node.number) + ": new user " + handle);
    PrintLine(node, "|10Welcome aboard, |15" + handle + "|10!");
    // The new account is already in the table, so a count of 1 means nobody was there before. The
    // level is checked as well, so a lone user below 100 isn't greeted as the sysop.
    // ShowAfterLogin reads the flag, so it has to be set before FinishLogin.
    if (QueryInt("SELECT COUNT(*) FROM users") == 1 &&
        QueryInt("SELECT level FROM users LIMIT 1") >= 100)
        node.vars["firstUser"] = "1";
    FinishLogin(node, id);
}
}  // namespace

bool IsUsableHandle(const std::string& handle) {
    // Bytes are counted, which equals characters here because the loop below lets only ASCII
    // through. This test also makes sure front() is never asked of an empty string.
    if (handle.size() < 3 || handle.size() > 20) return false;
    // A handle reaches doors as an argument: one that opens with "-" would read as an option.
    if (handle.front() == '-') return false;
    for (char c : handle) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    const std::string upper = UpperAscii(handle);
    // Only a whole match is refused: "sysop" fails, "Sysop 2" passes.
    for (const char* word : kReservedHandles)
        if (upper == word) return false;
    return true;
}

void ShowJoinScreen(Node& node) {
    SendNewLine(node);
    ShowDisplayFile(node, "newuser",
                    "|15Joining @BBS@|CR"
                    "|07Pick a handle: the name everyone here will know you by (3 to 20|CR"
                    "|07letters, digits, spaces, - _ or .). Your password is kept as a hash.|CR");
    ResetAttributes(node);
    SendNewLine(node);
    AskJoinHandle(node);
}

// An empty line is the way out, back to the log-on. A refused handle asks the same question again,
// and an accepted one is only kept on the node: no account exists until the last question is
// answered.
void HandleJoinHandle(Node& node, const std::string& line) {
    const std::string handle = CleanTypedLine(line);
    if (handle.empty()) {
        GoToState(node, kStateLogin);
        return;
    }
    if (!IsUsableHandle(handle)) {
        PrintLine(node, "|12That handle can't be used. Try another.");
        AskJoinHandle(node);
        return;
    }
    if (UserIdByHandle(handle) > 0) {
        PrintLine(node, "|12Someone already has that handle.");
        AskJoinHandle(node);
        return;
    }
    node.vars["newHandle"] = handle;
    AskJoinPassword(node);
}

void HandleJoinPassword(Node& node, const std::string& line) {
    // Characters are counted, not bytes: "éé" is four bytes long but still too short. The line
    // isn't trimmed as handles and locations are, so spaces belong to the password.
    if (Utf8Length(line) < 4) {
        PrintLine(node, "|12Too short.");
        AskJoinPassword(node);
        return;
    }
    node.vars["newPass"] = line;
    AskPassword(node, "|11The same again: |15", kStateJoinPasswordAgain);
}

void HandleJoinPasswordAgain(Node& node, const std::string& line) {
    // A mismatch goes back to the first password question, because either entry may hold the slip.
    // The next answer there overwrites "newPass".
    if (line != Var(node, "newPass")) {
        PrintLine(node, "|12They don't match. Once more.");
        AskJoinPassword(node);
        return;
    }
    AskLine(node, "|11Where are you calling from? |15", kStateJoinLocation, 30, "");
}

void HandleJoinLocation(Node& node, const std::string& line) {
    node.vars["newLocation"] = CleanTypedLine(line);
    // A web terminal isn't asked about its charset; the handler is called as if U had been
    // pressed.
    if (node.connKind == kConnWebTerminal) {
        HandleJoinCharset(node, "U");
        return;
    }
    SendNewLine(node);
    PrintLine(node, "|07Which of these looks right on your screen?");
    // Set before the samples so that the first one really goes out as UTF-8, whatever charset the
    // node had until now.
    node.charset = kCharsetUtf8;
    PrintLine(node, "  [U] UTF-8:  ┌──┐ █▓▒░ £ é ");
    RenderPipeText(node, "  [C] CP437:  ");
    // These go out as raw bytes because the node is set to UTF-8 at this point, and this sample
    // has to arrive in CP437.
    static const uint8_t kCp437Sample[] = {218, 196, 196, 191, 32, 219, 178,
                                           177, 176, 32,  156, 32, 130};
    PushBytes(node, kCp437Sample, sizeof kCp437Sample);
    SendNewLine(node);
    PrintLine(node, "  [A] ASCII:  +--+ #### # e");
    ShowPrompt(node, "|11Choose U, C or A: |15", kStateJoinCharset);
}

void HandleJoinCharset(Node& node, const std::string& key) {
    const std::string choice = UpperAscii(key);
    int64_t charset;
    if (choice == "U" || choice == "ENTER") {
        charset = kCharsetUtf8;
    } else if (choice == "C") {
        charset = kCharsetCp437;
    } else if (choice == "A") {
        charset = kCharsetAscii;
    } else {
        return;  // the question stays
    }
    node.charset = charset;
    // Tells TakeAccount to leave the node's charset as chosen in this call.
    node.vars["charsetChosen"] = "1";
    SendNewLine(node);
    // bcrypt runs on a worker; the question takes no more keys until the account is made.
    const NodeTicket ticket = HoldNodeForAnswer(node);
    // The callback holds the ticket and not the node, since the caller may be gone when the hash
    // is ready. NodeForAnswer then gives nothing and no account is made.
    StartPasswordHash(Var(node, "newPass"), [ticket, charset](const std::string& hash) {
        if (Node* node = NodeForAnswer(ticket)) MakeAccount(*node, charset, hash);
    });
    // Has to follow the call above, which still reads the password.
    node.vars.erase("newPass");
}
