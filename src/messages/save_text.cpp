// SaveEditorText for posts, mail and netmail.
#include "messages/save_text.h"

#include "core/database.h"
#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/drafts.h"
#include "messages/editor_start.h"
#include "messages/mail.h"
#include "messages/mail_delivery.h"
#include "messages/message_base.h"
#include "messages/notices.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

std::string NodePrefix(const Node& node) {
    return "node " + std::to_string(node.number) + ": ";
}

// Nothing was stored. Said for mail and netmail too, so a failure never passes for a sent
// message, and the text is kept as a draft so nothing typed is lost.
void CouldNotSave(Node& node) {
    PrintLine(node, "|12It couldn't be saved.");
    WriteDraft(node);
}

void SavePost(Node& node, const std::string& body) {
    const int64_t area = VarInt(node, "area");
    const std::string to = Var(node, "postTo");
    PostOutcome result = 0;
    PostOutcomeWord.clear();
    {
        // The post and the writer's own last-read mark past it in one commit: the loop writes
        // the log once a save, and the post is on disk before "Posted in" says so.
        SqlSavepoint unit("save_post");
        if (unit.Begun()) {
            result = PostMessage(area, node.userId, node.handle, to, Var(node, "postSubject"), body,
                                 VarInt(node, "replyto"));
            if (result > 0) RaiseLastRead(node.userId, area, result);
            if (!unit.Commit()) result = 0;
        }
    }
    if (result < 0) {
        PrintLine(node,
                  "|14It's waiting for the sysop to approve it: you'll have mail when they have.");
    } else if (PostOutcomeWord == "rejected") {
        PrintLine(node, "|12It has words this BBS doesn't allow, so it wasn't posted.");
    } else if (result > 0) {
        const std::string areaName = AreaName(area);
        PrintLine(node, "|10Posted in " + areaName + ".");
        NodeLogHook(NodePrefix(node) + node.handle + " posted in " + areaName);
        const std::string lowerTo = LowerAscii(to);
        for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
            Node& other = Nodes[i];
            if (!other.inUse || other.number == node.number || other.handle.empty()) continue;
            if (LowerAscii(other.handle) != lowerTo) continue;
            NotifyNode(other, "|13** " + node.handle + " wrote to you in " + areaName + " **");
        }
    } else {
        CouldNotSave(node);
    }
}

// The part of "netTo" before its first "@", and the part between it and the next "@".
void SplitNetTo(const std::string& netTo, std::string& name, std::string& address) {
    size_t at = netTo.find('@');
    name = netTo.substr(0, at);
    if (at == std::string::npos) {
        address.clear();
        return;
    }
    size_t next = netTo.find('@', at + 1);
    address = netTo.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
}

void SaveNetmail(Node& node, const std::string& body) {
    const std::string netTo = Var(node, "netTo");
    std::string name, address;
    SplitNetTo(netTo, name, address);
    const bool stored = ExecSql(
        "INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, body, made) "
        "VALUES(:f, :fn, :tn, :ta, :s, :b, :now)",
        {{":f", node.userId},
         {":fn", node.handle},
         {":tn", name},
         {":ta", address},
         {":s", Var(node, "postSubject")},
         {":b", body},
         {":now", NowSeconds()}});
    if (!stored) {
        CouldNotSave(node);
        return;
    }
    if (NetmailGoesDirect(address))
        PrintLine(node,
                  "|10Netmail to " + netTo + " is on its way: Orvik calls that system straight.");
    else
        PrintLine(node, "|10Netmail to " + netTo + " is queued: it goes on the next call.");
    NodeLogHook(NodePrefix(node) + node.handle + " sent netmail to " + netTo);
}

void SaveMail(Node& node, const std::string& body) {
    const int64_t to = VarInt(node, "mailTo");
    if (StoreMail(node.userId, node.handle, to, Var(node, "postSubject"), body, "") == 0) {
        CouldNotSave(node);
        return;
    }
    // The writer reads "Sent to" before a notice to their own node about the same mail.
    PrintLine(node, "|10Sent to " + HandleByUserId(to) + ".");
    TellMailAddressee(to, node.handle);
}

}  // namespace

std::string BuildEditorBody(const Node& node) {
    std::string body;
    for (const auto& line : node.editorLines) body += line + "\n";
    if (node.userId != 0) {
        const std::string signature =
            QueryText("SELECT signature FROM users WHERE id = :u", {{":u", node.userId}});
        if (!signature.empty()) body += "-- \n" + signature + "\n";
    }
    return body;
}

void SaveEditorText(Node& node) {
    // Notices raised while the text is stored (a badge, an alert) wait for the save's own lines
    // and its key prompt; drawn earlier they would redraw whatever prompt came before.
    node.vars["quiet"] = "1";
    const std::string body = BuildEditorBody(node);
    const std::string editFor = Var(node, "editFor");
    if (editFor == "post")
        SavePost(node, body);
    else if (editFor == "netmail")
        SaveNetmail(node, body);
    else if (editFor == "mail")
        SaveMail(node, body);
    PressAKey(node, EditReturnState(node));
    node.vars.erase("quiet");
    DeliverHeldNotices(node);
}
