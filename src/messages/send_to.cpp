// The recipient question of the mailbox: handles, SYSOP, netmail addresses and the nodelist.
#include "messages/send_to.h"

#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/address.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "messages/mail_columns.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Takes the line typed as a recipient and settles whether it means a local user or a netmail
// address, then asks for the subject. HandleSendToInput tries a nodelist look-up first, then an
// address after "@", then a handle; an answer it can't use prints a reason and asks again. The
// result is left in the node's variables: local mail sets "mailTo" and empties "netTo", netmail
// does the reverse, and "postTo" holds the name in both cases.
constexpr int64_t kSubjectMax = 60;

void AskRecipientAgain(Node& node) {
    AskLine(node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
}

void AskSubject(Node& node) {
    AskLine(node, "|07Subject: |15", kStateMailSubject, kSubjectMax, "");
}

void ListNodelistHits(Node& node, const std::string& search) {
    std::vector<NodelistRow> hits;
    if (SearchNodelist(search, hits, kNodelistLookupLimit) == 0) {
        PrintLine(node, "|12No system in the nodelist matches that.");
        return;
    }
    // The headings match the columns below: 13, 21, 27 and 14 characters with a space between, 78
    // in all, and the star makes 79.
    PrintLine(node, "|11Address       Sysop                 System                      Place");
    for (const NodelistRow& hit : hits) {
        RenderPipeText(node, "|15");
        // Nodelist text goes out through EmitText, apart from the board's own colour codes, which
        // go through RenderPipeText.
        EmitText(node, ColumnText(hit.addr, 13));
        RenderPipeText(node, " |14");
        EmitText(node, ColumnText(hit.sysop, 21));
        RenderPipeText(node, " |07");
        EmitText(node, ColumnText(hit.name, 27));
        RenderPipeText(node, " |08");
        EmitText(node, ColumnText(hit.location, 14));
        if (!hit.host.empty()) RenderPipeText(node, "|10*");
        SendNewLine(node);
    }
    PrintLine(node,
              "|08(|10*|08 answers BinkP: netmail goes straight there. Send to |15Sysop "
              "Name@address|08.)");
}

// A netmail line that parsed: queue it for the subject, or say why not.
void AddressNetmail(Node& node, const std::string& t, const FidoAddress& address) {
    if (FidoSettings.on && node.level >= FidoSettings.netmail_level) {
        const std::string name = TrimSpaces(t.substr(0, t.find('@')));
        node.vars["mailTo"] = "";
        // The address is written again from its parsed form, so "netTo" doesn't depend on how it
        // was typed. The name is everything before the first "@".
        node.vars["netTo"] = name + "@" + FormatFidoAddress(address);
        node.vars["postTo"] = name;
        AskSubject(node);
        return;
    }
    PrintLine(node,
              std::string("|12Netmail isn't available") + (FidoSettings.on ? " to you" : "") + ".");
    AskRecipientAgain(node);
}

}  // namespace

// The "?" look-up is offered only when the nodelist has entries, though HandleSendToInput accepts
// it whenever FidoNet is on.
std::string SendToPrompt() {
    if (FidoSettings.on && NodelistCount() > 0)
        return "|07Send to (a handle, Name@zone:net/node for netmail, |15?|07name to look one "
               "up): |15";
    if (FidoSettings.on) return "|07Send to (a handle, or Name@zone:net/node for netmail): |15";
    return "|07Send to (a handle): |15";
}

int64_t SysopUserId() {
    return QueryInt("SELECT id FROM users WHERE level >= 100 ORDER BY id LIMIT 1");
}

void HandleSendToInput(Node& node, const std::string& line) {
    const std::string t = TrimSpaces(line);
    if (t.empty() || line == "\x1b") {
        GoToState(node, kStateMail);
        return;
    }
    if (FidoSettings.on && t[0] == '?') {
        ListNodelistHits(node, t.substr(1));
        AskRecipientAgain(node);
        return;
    }
    const size_t at = t.find('@');
    if (at != std::string::npos) {
        // The address ends at a second "@" if there is one: "Ann@2:5/1@net" is parsed as "2:5/1".
        const size_t next = t.find('@', at + 1);
        const std::string addressText = TrimSpaces(
            t.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        FidoAddress address;
        // Text with an "@" that is no valid address falls through and is tried as a handle.
        if (ParseFidoAddress(addressText, address)) {
            AddressNetmail(node, t, address);
            return;
        }
    }
    // Clears what an earlier netmail may have left, so this message isn't taken for one.
    node.vars["netTo"] = "";
    const int64_t user = UpperAscii(t) == "SYSOP" ? SysopUserId() : UserIdByHandle(t);
    if (user <= 0) {
        PrintLine(node, "|12There's nobody called that.");
        AskRecipientAgain(node);
        return;
    }
    node.vars["mailTo"] = std::to_string(user);
    node.vars["postTo"] = HandleByUserId(user);
    AskSubject(node);
}
