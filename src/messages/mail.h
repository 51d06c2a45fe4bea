// Private mail and the netmail queue: the rows of tables mail and netmail_out, DeliverMail
// (the one entry other services store a private mail through, telling the addressee), and the
// mailbox's own reads and changes. Nothing changes a mail row but isread and deletion.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One private mail (table mail), fields in column order.
struct MailRow {
    int64_t id = 0;
    int64_t fromuser = 0;  // 0: from the system or from outside the board
    std::string fromname;
    int64_t touser = 0;
    std::string subject;
    std::string body;  // lines separated by LF
    int64_t sent = 0;  // local seconds
    int64_t isread = 0;
    // "Name@zone:net/node" for mail that came in by netmail, to answer by netmail; else empty.
    std::string replyaddr;
};

// One line of a mailbox.
struct MailListRow {
    int64_t id = 0;
    std::string fromname;
    std::string subject;
    int64_t sent = 0;
    int64_t isread = 0;
};

// One outgoing netmail (table netmail_out), fields in column order. Writers fill fromuser,
// fromname, toname, toaddr, subject, body and made; the FidoNet services the rest.
struct NetmailOutRow {
    int64_t id = 0;
    int64_t fromuser = 0;
    std::string fromname;
    std::string toname;
    std::string toaddr;  // zone:net/node, a point only when not 0
    std::string subject;
    std::string body;
    int64_t made = 0;
    int64_t sent = 0;  // 0 while waiting
    std::string via;
    int64_t delivered = 0;
    int64_t nocrash = 0;
};

// The number of the user's mails not read yet; 0 for guests (user 0).
int64_t CountUnreadMail(int64_t user);

// Stores one mail with sent = now and isread 0, tells every node the addressee is logged in
// on, and returns the new row's id; 0 when it could not be stored (nobody is told then).
int64_t DeliverMail(int64_t fromUser, const std::string& fromName, int64_t toUser,
                    const std::string& subject, const std::string& body,
                    const std::string& replyAddr);
// DeliverMail's two steps, for a writer that has something to say between them: storing
// (the new id, or 0) and telling the addressee's nodes.
int64_t StoreMail(int64_t fromUser, const std::string& fromName, int64_t toUser,
                  const std::string& subject, const std::string& body,
                  const std::string& replyAddr);
void TellMailAddressee(int64_t toUser, const std::string& fromName);

// The user's mail, newest first, at most limit rows.
std::vector<MailListRow> ListMail(int64_t user, int64_t limit);
// The mail with that id when it belongs to the user; false when there is none.
bool LoadMail(int64_t id, int64_t user, MailRow& out);
bool MarkMailRead(int64_t id, int64_t user);
// Deletes the mail only when it belongs to the user.
bool DeleteMail(int64_t id, int64_t user);
// The subject of an answer (to a mail or a message): unchanged when it begins "RE:" in any case,
// else "Re: " in front of it.
std::string ReplySubject(const std::string& subject);
