// The log-on screens (states 2, 3 and 9) and FinishLogin.
#include "accounts/login.h"

#include <algorithm>
#include <cstdlib>

#include "accounts/accounts.h"
#include "accounts/badges.h"
#include "accounts/node_wait.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/bans.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// The fifth unknown handle in a call hangs up; the first four bring the prompt back.
constexpr int64_t kMaxUnknownHandles = 5;
constexpr int64_t kMaxBadPasswords = 3;

std::string NodeText(const Node& node) {
    return "node " + std::to_string(node.number) + ": ";
}

void AskForPassword(Node& node) {
    AskPassword(node, "|11Password: |15", kStateLoginPassword);
}

// Another node in use by the same account, or nullptr.
Node* OtherNodeOf(const Node& node, int64_t userId) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& other = Nodes[i];
        // Only meant for real accounts: guests all have user id 0, so asking with 0 would match
        // any other guest. The address comparison keeps the node from finding itself.
        if (&other != &node && other.inUse && other.userId == userId) return &other;
    }
    return nullptr;
}

// Takes the account's settings onto the node and updates the row for this call.
void TakeAccount(Node& node, UserRow& row, const std::string& today) {
    node.userId = row.id;
    node.handle = row.handle;
    node.level = row.level;
    node.expert = row.expert;
    node.hotkeys = row.hotkeys;
    node.fse = row.fse;
    const bool web = node.connKind == kConnWebTerminal;
    // The stored charset gives way to a web terminal's own and to one picked while joining in this
    // call. A value outside 0 to 2 is ignored and the node keeps what it had.
    if (!web && Var(node, "charsetChosen").empty() && row.charset >= 0 && row.charset <= 2)
        node.charset = row.charset;
    // Has to come after the stored charset, because a call with "rip" set uses CP437 whatever the
    // account says.
    if (!Var(node, "rip").empty() && !web) node.charset = kCharsetCp437;
    // The saved colour choice counts only on a terminal with ANSI; elsewhere the node's setting is
    // left alone.
    if (node.ansi) node.colourOn = row.colour;
    if (row.colours >= 0 && row.colours <= 3) node.coloursPref = row.colours;
    // Called once the account's colour settings are on the node.
    ApplyColourDepth(node);
    if (row.theme >= 0 && row.theme <= 3) node.theme = row.theme;
    // Works both ways: an account saved as plain switches the node over, and a caller who typed
    // PLAIN at the handle prompt gets it saved to the account for later calls.
    if (row.plain) {
        SetPlainMode(node, true);
    } else if (node.plain) {
        SetUserInt(row.id, "plain", 1);
    }
    node.baud = row.baud;
    // The first call of a new day starts the used time again. Someone who used 55 minutes
    // yesterday has 0 here, in the table and in row; without the change to row, usedToday below
    // would still take the 55.
    if (row.timeday != today) {
        SetUserField(row.id, "timeday", today);
        SetUserInt(row.id, "timeused", 0);
        row.timeday = today;
        row.timeused = 0;
    }
    node.usedToday = row.timeused;
    // These keep the time of the previous call for ShowAfterLogin, so they must be set before
    // "lastcall" is overwritten below. The count in row doesn't include this call yet: with 41
    // stored, the greeting says 42.
    node.vars["lastcall"] = std::to_string(row.lastcall);
    node.vars["calls"] = std::to_string(row.calls + 1);
    SetUserInt(row.id, "lastcall", NowSeconds());
    AddToUserInt(row.id, "calls", 1);
}

// A wrong, refused or empty password: the log line and the address's count (which may ban it).
void CountWrongPassword(int64_t nodeNumber, int64_t userId, const std::string& address) {
    LogLine("node " + std::to_string(nodeNumber) + ": wrong password for " +
            HandleByUserId(userId) + " from " + address);
    CountAddressFailure(address);
}

// The call's third wrong password ends it; before that the prompt comes again.
void AnswerWrongPassword(Node& node, bool rested) {
    // A refusal because the account is resting counts towards the three as well. The first two
    // bring the prompt back, with wording that depends on rested; the third ends the call.
    const int64_t bad = VarInt(node, "badpass") + 1;
    node.vars["badpass"] = std::to_string(bad);
    if (bad < kMaxBadPasswords) {
        PrintLine(node, rested ? "|12That account has had too many wrong passwords just now: it "
                                 "takes none for a few minutes."
                               : "|12That isn't right.");
        AskForPassword(node);
    } else {
        PrintLine(node, "|12Too many tries. Goodbye.");
        HangUp(node);
    }
}

// The check's answer, back on the loop: in, or the wrong-password road. A wrong one counts
// even when the caller hung up meanwhile, as it did when the check ran before any hang-up.
void AnswerPasswordCheck(const NodeTicket& ticket, int64_t userId, const std::string& address,
                         bool ok, bool rests) {
    Node* node = NodeForAnswer(ticket);
    if (ok) {
        if (node) FinishLogin(*node, userId);
        return;
    }
    // Counted from the ticket and the copied address before the node is looked at, since node may
    // be null here. A right password from a caller who has gone does nothing at all.
    CountWrongPassword(ticket.number, userId, address);
    if (node) AnswerWrongPassword(*node, rests);
}

void ShowOneliners(Node& node) {
    // The inner query picks the newest five and the outer one turns them back into reading order:
    // of ids 1 to 12 it shows 8, 9, 10, 11 and 12.
    auto rows = QueryRows(
        "SELECT name, text FROM (SELECT id, name, text FROM oneliners ORDER BY id DESC LIMIT 5) "
        "ORDER BY id");
    if (rows.empty()) return;
    std::string heading = "|08─── |11Oneliners |08";
    // The dash takes several bytes in UTF-8, so it is added one by one; a string filled with a
    // single char can't hold it.
    for (int i = 0; i < 39; ++i) heading += "─";
    PrintLine(node, heading);
    // On 80 columns each line is cut to 77 characters. The floor of 0 keeps a very narrow screen
    // from giving a negative width.
    const int64_t width = node.cols > 3 ? node.cols - 3 : 0;
    for (const auto& row : rows) {
        PrintLine(node,
                  "|03 " + SafeWrittenText(FirstChars(row.Text(0) + ": " + row.Text(1), width)));
    }
}
}  // namespace

std::string CleanTypedLine(const std::string& line) {
    // Control characters go first, so that a space hidden behind one is trimmed too. Joining
    // cleans handles with this same function, so a name typed here has the same form as the one
    // that was stored.
    return TrimSpaces(StripControlChars(line));
}

// Every answer that doesn't get further comes back here, so the offers are repeated with the
// question. The hint about PLAIN is dropped once the node is plain, and for viewdata and Minitel
// callers.
void ShowLoginPrompt(Node& node) {
    std::string offer = "|08Type |15NEW|08 to join";
    if (BoardSettings.guest) offer += ", |15GUEST|08 to look around";
    offer += ", |15OFF|08 to leave.";
    PrintLine(node, offer);
    if (!node.plain && node.connKind != kConnViewdata && node.connKind != kConnMinitel)
        PrintLine(node, "|08Using a screen reader? Type |15PLAIN|08 for plain text.");
    AskLine(node, "|11Your handle: |15", kStateLogin, 20, "");
}

// The command words are tried before any account is looked up; joining refuses them as handles, so
// no new account can be hidden behind one. An empty line just asks again and isn't counted as a
// try.
void HandleLoginHandle(Node& node, const std::string& line) {
    const std::string text = CleanTypedLine(line);
    if (text.empty()) {
        ShowLoginPrompt(node);
        return;
    }
    const std::string word = UpperAscii(text);
    if (word == "NEW") {
        GoToState(node, kStateJoinHandle);
        return;
    }
    if (word == "GUEST") {
        if (BoardSettings.guest) {
            // User id 0 stands for a guest, who skips the password.
            FinishLogin(node, 0);
        } else {
            PrintLine(node, "|12Guests aren't allowed here: type NEW to join.");
            ShowLoginPrompt(node);
        }
        return;
    }
    if (word == "PLAIN") {
        SetPlainMode(node, true);
        PrintLine(node,
                  "Plain text from now on: no colours, no pictures, and nothing moves the cursor. "
                  "You can change it in Your settings.");
        ShowLoginPrompt(node);
        return;
    }
    if (word == "OFF" || word == "BYE" || word == "QUIT" || word == "LOGOFF") {
        PrintLine(node, "|07Goodbye!");
        HangUp(node);
        return;
    }
    const int64_t id = UserIdByHandle(text);
    if (id > 0) {
        // An account can be on one node at a time. This is settled before the password is asked
        // for, and it doesn't add to the unknown tries.
        if (Node* other = OtherNodeOf(node, id)) {
            PrintLine(node, "|12" + HandleByUserId(id) + " is already on node " +
                                std::to_string(other->number) + ".");
            ShowLoginPrompt(node);
            return;
        }
        // The password arrives in a later call to HandleLoginPassword, which finds the account
        // through this var.
        node.vars["uid"] = std::to_string(id);
        AskForPassword(node);
        return;
    }
    PrintLine(node, "|12There's nobody called |15" + text + "|12 here.");
    const int64_t tries = VarInt(node, "tries") + 1;
    node.vars["tries"] = std::to_string(tries);
    if (tries < kMaxUnknownHandles) {
        ShowLoginPrompt(node);
    } else {
        HangUp(node);
    }
}

void HandleLoginPassword(Node& node, const std::string& line) {
    const int64_t id = VarInt(node, "uid");
    // An empty line counts as a wrong password like any other, but is answered at once without
    // troubling the worker.
    if (line.empty()) {
        CountWrongPassword(node.number, id, node.address);
        AnswerWrongPassword(node, false);
        return;
    }
    // bcrypt runs on a worker; the node takes no input until the answer is back.
    const NodeTicket ticket = HoldNodeForAnswer(node);
    // The address and id are captured by value along with the ticket, because a wrong password is
    // still counted after the node has moved on. Failures and successes both end in
    // AnswerPasswordCheck.
    StartLoginPasswordCheck(id, line, node.address,
                            [ticket, id, address = node.address](bool ok, bool rests) {
                                AnswerPasswordCheck(ticket, id, address, ok, rests);
                            });
}

// Guests, returning users and accounts just made all come in through here. The account is put on
// the node first, then its time is checked, and only a caller with time left is recorded,
// announced and sent to the welcome screen.
void FinishLogin(Node& node, int64_t userId) {
    const std::string today = LogDateText(NowSeconds());
    if (userId != 0) {
        UserRow row;
        if (!LoadUserRow(userId, row)) {
            // The account went away between the prompt and now: start the log-on again.
            LogLine(NodeText(node) + "no account " + std::to_string(userId) + " to log in to");
            ShowLoginPrompt(node);
            return;
        }
        TakeAccount(node, row, today);
    } else {
        node.userId = 0;
        // The node number keeps guests apart: the one on node 3 is "Guest3".
        node.handle = "Guest" + std::to_string(node.number);
        node.level = kLevelGuest;
    }
    // The level, the daily minutes and the start of the call all have to be on the node before
    // MinutesLeft is asked.
    node.dailyMinutes = DailyMinutesForLevel(node.level);
    node.loginMs = TickMs();
    // A daily allowance below 1 means no limit, so the caller gets in without MinutesLeft being
    // asked.
    if (node.dailyMinutes < 1 || MinutesLeft(node) > 0) {
        RecordCall(node.userId, node.handle, node.number, node.iface);
        if (node.userId != 0) {
            if (!Var(node, "rip").empty()) AddUserStat(node.userId, "rip", 1);
            if (!Var(node, "sixel").empty()) AddUserStat(node.userId, "sixel", 1);
        }
        LogLine(NodeText(node) + node.handle + " logged in (" + node.iface + ", " + node.address +
                ")");
        NotifyAll("|11** |15" + node.handle + "|11 has logged on to node " +
                      std::to_string(node.number) + " |11**",
                  node.number);
        GoToState(node, kStateAfterLogin);
        AwardBadges(node.userId);
        return;
    }
    PrintLine(node, "|12You've used all your time for today. Call again tomorrow!");
    HangUp(node);
}

// Draws on what earlier steps left in the node's vars: "lastcall" and "calls" from TakeAccount,
// "firstUser" from joining. Guests have no row to count mail or unread messages for, so they get a
// line about joining instead.
void ShowAfterLogin(Node& node) {
    ClearScreen(node);
    ShowDisplayFile(node, "login", "");
    ResetAttributes(node);
    PrintLine(node, "|15Hello, |14" + node.handle + "|15!");
    if (!Var(node, "firstUser").empty())
        PrintLine(
            node,
            "|14You're the first user, so you're the sysop: |15!|14 at the main menu is yours.");
    if (node.userId != 0) {
        const std::string ago = TimeAgoText(VarInt(node, "lastcall"));
        // "now" and "never" stand by themselves, while a span of time needs " ago" behind it.
        PrintLine(node, "|07You've called |15" + Var(node, "calls") + "|07 times. Last time: |15" +
                            ago + (ago == "now" || ago == "never" ? "|07." : "|07 ago."));
        const int64_t mail = CountUnreadMail(node.userId);
        // Mail and followed posts are mentioned only when there are some; the unread line above
        // the alerts is printed even for 0.
        if (mail > 0)
            PrintLine(node, "|14You have |15" + std::to_string(mail) + "|14 new private " +
                                PluralWord(mail, "message") + ".");
        const int64_t unread = CountUnreadMessages(node.userId, node.level);
        PrintLine(node,
                  "|07There are |15" + std::to_string(unread) + "|07 messages you haven't read.");
        const int64_t alerts = CountUnseenAlerts(node.userId);
        if (alerts > 0)
            PrintLine(node, "|13" + std::to_string(alerts) + " new " + PluralWord(alerts, "post") +
                                " in what you follow |08(Z at the main menu)");
    } else {
        PrintLine(
            node,
            "|07You're a guest: you can read, but not post. Type |15NEW|07 at login to join.");
    }
    const int64_t left = MinutesLeft(node);
    // From 9999 minutes up the line is left out, as the figure would tell the caller nothing
    // useful.
    if (left < 9999) PrintLine(node, "|07You have |15" + MinutesText(left) + "|07 today.");
    SendNewLine(node);
    ShowOneliners(node);
    // The greeting stays up until a key is pressed, and only then does the main menu take over.
    PressAKey(node, kStateMainMenu);
}
