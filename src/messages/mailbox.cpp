// The mailbox list, reading one mail, answering and deleting it, and the subject question.
#include "messages/mailbox.h"

#include <algorithm>
#include <vector>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "messages/editor_start.h"
#include "messages/mail.h"
#include "messages/mail_columns.h"
#include "messages/reader.h"
#include "messages/safe_text.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/rip.h"

namespace {

// The body's lines after wrapping, each LF-separated.
std::vector<std::string> BodyLines(const std::string& body, int64_t width) {
    // The body is made terminal-safe before it is wrapped, so the breaks are placed in the text
    // that is really sent. The width never falls below 1: a width of 78 stays 78, while 0 or less
    // on a very narrow screen becomes 1.
    return SplitLines(
        WrapText(SafeTerminalText(body), static_cast<int>(std::max<int64_t>(1, width)), "\n"));
}

// Works from "mailFrom", "mailNet" and "mailSubj", which ShowMail sets, so a mail must have been
// shown first. Both answering branches write "mailTo" and "netTo", one filled and one emptied.
void OpenReply(Node& node) {
    const std::string net = Var(node, "mailNet");
    if (!net.empty()) {
        // An answer to netmail goes back by netmail, whatever the caller's level.
        node.vars["mailTo"] = "";
        node.vars["netTo"] = net;
        // "Ann@1:2/3" gives "Ann". Without an '@', find returns npos and substr keeps the whole
        // text.
        node.vars["postTo"] = net.substr(0, net.find('@'));
        node.vars["postSubject"] = Var(node, "mailSubj");
        OpenEditor(node, "netmail", kStateMail);
        return;
    }
    const int64_t from = TypedNumber(Var(node, "mailFrom"));
    if (from != 0) {
        node.vars["mailTo"] = std::to_string(from);
        // Emptied because node vars outlast a screen: an address from an earlier netmail answer
        // would otherwise still stand beside the local addressee.
        node.vars["netTo"] = "";
        node.vars["postTo"] = HandleByUserId(from);
        node.vars["postSubject"] = Var(node, "mailSubj");
        OpenEditor(node, "mail", kStateMail);
        return;
    }
    PrintLine(node, "|CR|12That came from the system: there's no one to reply to.");
    PressAKey(node, kStateMail);
}

}  // namespace

void ShowMailbox(Node& node) {
    ShowTitleBar(node, "Private mail");
    if (node.userId == 0) {
        PrintLine(node, "|07Guests have no mailbox. Type NEW at login to join.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    const std::vector<MailListRow> list = ListMail(node.userId, kMailboxRows);
    if (list.empty()) {
        PrintLine(node, "|07Your mailbox is empty.");
    } else {
        PrintLine(node,
                  "|11  #  From                  Subject                                   "
                  "When");
        PrintLine(node,
                  "|08 ──  ────────────────────  ────────────────────────────────────────  "
                  "────");
        int64_t n = 0;
        for (const MailListRow& row : list) {
            ++n;
            // The row's own colour codes go through RenderPipeText, but the stored name and
            // subject do not, so pipe codes inside a subject are not handed to the colour parser.
            RenderPipeText(node, std::string(row.isread == 0 ? "|10*" : "|07 ") + "|15" +
                                     RightAligned(std::to_string(n), 2) + "  |14");
            EmitText(node, ColumnText(row.fromname, 20));
            RenderPipeText(node, "  |07");
            EmitText(node, ColumnText(row.subject, 40));
            RenderPipeText(node, "  |08" + TimeAgoText(row.sent));
            SendNewLine(node);
            // Ties the number on the screen to the mail's id, so mail that arrives while the list
            // is shown does not change what a typed number opens.
            node.vars["mail" + std::to_string(n)] = std::to_string(row.id);
        }
    }
    // The count is written for an empty list too. After a list of 5 a list of 3 leaves "mail4" and
    // "mail5" behind, and only this count keeps HandleMailboxInput from using them.
    node.vars["mails"] = std::to_string(list.size());
    SendNewLine(node);
    DrawRipHotKeyBar(node, "S^M|Send mail,Q^M|Back");
    AskLine(node, "|07Number to read, |15S|07 send, |15Q|07 quit: |15", kStateMail, 4, "");
}

void HandleMailboxInput(Node& node, const std::string& line) {
    const std::string t = UpperAscii(TrimSpaces(line));
    if (t == "Q" || t.empty() || line == "\x1b") {
        GoToState(node, kStateMainMenu);
        return;
    }
    if (t == "S") {
        AskLine(node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
        return;
    }
    const int64_t n = TypedNumber(t);
    // With 3 mails listed, 3 opens "mail3", while 0 and 4 fall through and the list is drawn
    // again.
    if (n >= 1 && n <= TypedNumber(Var(node, "mails"))) {
        node.vars["mailId"] = Var(node, "mail" + std::to_string(n));
        GoToState(node, kStateMailRead);
        return;
    }
    GoToState(node, kStateMail);
}

void ShowMail(Node& node) {
    MailRow mail;
    // The id may be out of date, for instance when the mail was deleted on another node; the load
    // then fails and the list is shown afresh.
    if (node.userId == 0 || !LoadMail(TypedNumber(Var(node, "mailId")), node.userId, mail)) {
        GoToState(node, kStateMail);
        return;
    }
    // Marked only once the load has proved that the mail exists and belongs to this user.
    MarkMailRead(mail.id, node.userId);
    ShowTitleBar(node, "Private mail");
    RenderPipeText(node, "|08From: |14");
    EmitText(node, FlatText(mail.fromname));
    RenderPipeText(node, "   |08" + DateTimeText(mail.sent));
    SendNewLine(node);
    RenderPipeText(node, "|08Subj: |15");
    EmitText(node, FlatText(mail.subject));
    SendNewLine(node);
    DrawRule(node, 8);
    for (const std::string& text : BodyLines(mail.body, node.cols - 2)) {
        SetColour(node, !text.empty() && text[0] == '>' ? 3 : 7, 0);
        EmitText(node, text);
        SendNewLine(node);
    }
    DrawRule(node, 8);
    // Kept for OpenReply and the editor, and overwritten by the next mail shown. "quote" takes the
    // body as stored, not the wrapped lines drawn above.
    node.vars["mailFrom"] = std::to_string(mail.fromuser);
    node.vars["mailNet"] = mail.replyaddr;
    node.vars["quote"] = mail.body;
    node.vars["quoteFrom"] = mail.fromname;
    node.vars["mailSubj"] = ReplySubject(mail.subject);
    DrawRipHotKeyBar(node, "R|Reply,D|Delete,Q|Back");
    ShowPrompt(node, "|08[|15R|08]eply [|15D|08]elete [|15Q|08]uit |07", kStateMailRead);
}

// A key that matches no branch changes nothing. After a deletion the list state rebuilds the
// numbers from the rows that remain.
void HandleMailInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "R") {
        OpenReply(node);
    } else if (k == "D") {
        DeleteMail(TypedNumber(Var(node, "mailId")), node.userId);
        GoToState(node, kStateMail);
    } else if (k == "Q" || k == "ESC" || k == "ENTER") {
        GoToState(node, kStateMail);
    }
}

void HandleMailSubjectInput(Node& node, const std::string& line) {
    const std::string t = TrimSpaces(line);
    if (t.empty() || line == "\x1b") {
        GoToState(node, kStateMail);
        return;
    }
    node.vars["postSubject"] = StripControlChars(t);
    // ShowMail may have left the body of a mail read earlier here; a new mail must not start with
    // it as its quote.
    node.vars["quote"] = "";
    // "netTo" alone decides the kind of mail, so whatever leads to this question has to set or
    // empty it.
    OpenEditor(node, Var(node, "netTo").empty() ? "mail" : "netmail", kStateMail);
}
