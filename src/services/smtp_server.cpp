// SMTP commands, the AUTH PLAIN and LOGIN dialogue, recipients and delivery.
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_settings.h"
#include "messages/mail.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "services/mail_format.h"
#include "services/pop3.h"
#include "services/smtp.h"

namespace {

// Runs the SMTP dialogue for one session, a line at a time, through SmtpCommand. The sessionStep
// field decides what the next line means: 0 is a command, 1 a message block, 2 and 3 the name and
// password of AUTH LOGIN, and 4 the AUTH PLAIN response. A login sets the stage for MAIL and RCPT,
// which fill sender and recipients; RCPT stores resolved targets, not addresses. SmtpDeliverData
// then turns those targets into local mail or queued netmail and clears the transaction.
constexpr int kSubjectChars = 72;

// Starts a login, either by asking for the next part with a 334 reply or by using the initial
// response given on the same line. For LOGIN that initial response is the user name, so the
// dialogue skips step 2 and goes straight to the password.
void Auth(LineSession& s, const std::string& arg) {
    if (s.userId != 0) {
        QueueReplyLine(s, "503 5.5.1 Already logged in");
        return;
    }
    const size_t sp = arg.find(' ');
    const std::string mechanism = UpperAscii(arg.substr(0, sp));
    const std::string initial = sp == std::string::npos ? "" : TrimSpaces(arg.substr(sp + 1));
    if (mechanism == "LOGIN") {
        if (initial.empty()) {
            s.sessionStep = 2;
            QueueReplyLine(s, "334 VXNlcm5hbWU6");
        } else {
            s.pendingUser = Base64Text(initial);
            s.sessionStep = 3;
            QueueReplyLine(s, "334 UGFzc3dvcmQ6");
        }
    } else if (mechanism == "PLAIN") {
        if (initial.empty()) {
            s.sessionStep = 4;
            QueueReplyLine(s, "334 ");
        } else {
            SmtpAuthPlain(s, initial);
        }
    } else {
        QueueReplyLine(s, "504 5.5.4 PLAIN or LOGIN");
    }
}

// Tests for either gateway domain behind a dot and hands back the labels in front of it:
// "f3.n2.z1" plus a dot and the gateway gives "f3.n2.z1". The domain must be longer than the
// suffix, so a match leaves at least one character. The comparison is exact, and the caller
// lower-cases the domain first.
bool EndsWithGateway(const std::string& domain, std::string& rest) {
    for (const char* gateway : {kFidoGatewayDomain, kFidoGatewayDomainOther}) {
        const std::string suffix = std::string(".") + gateway;
        if (domain.size() > suffix.size() &&
            domain.compare(domain.size() - suffix.size(), suffix.size(), suffix) == 0) {
            rest = domain.substr(0, domain.size() - suffix.size());
            return true;
        }
    }
    return false;
}

}  // namespace

std::string Base64Text(const std::string& text) {
    std::string bytes;
    Base64Decode(text, bytes);
    return Utf8TextOf(bytes);
}

// Drops the envelope only; the login and heloName stay, so another message can follow in the same
// session.
void SmtpResetTransaction(LineSession& s) {
    s.sender.clear();
    s.recipients.clear();
}

void SmtpLogin(LineSession& s, const std::string& handle, const std::string& password) {
    // Back to command mode before anything can fail, so that after a refusal the next line is read
    // as a command again.
    s.sessionStep = 0;
    if (PasswordRefused(s)) {
        QueueReplyLine(s, "538 5.7.11 Passwords only over TLS here: port " +
                              std::to_string(BoardSettings.smtps_port));
        return;
    }
    // The reply comes from the callback, where id 0 means the login failed. Once the session's
    // failures reach 3, it is also marked for closing, after the 535 has been queued.
    LineLogin(s, handle, password, "smtp", [](LineSession& session, int64_t id) {
        if (id) {
            QueueReplyLine(session, "235 2.7.0 Welcome, " + session.handle);
            return;
        }
        QueueReplyLine(session, "535 5.7.8 That handle and password aren't right");
        if (session.failures > 2) session.closing = 1;
    });
}

// The PLAIN response is three fields separated by NUL: an authorization identity, the handle and
// the password. The first is ignored here. "\0anna\0secret" splits into "", "anna" and "secret",
// and the last two go to SmtpLogin.
void SmtpAuthPlain(LineSession& s, const std::string& response) {
    std::string bytes;
    Base64Decode(response, bytes);
    // Utf8 reading ends at the first NUL, which would lose the handle and password, so the
    // separators become 0x01 first.
    for (char& c : bytes)
        if (c == '\0') c = '\x01';
    const std::string text = Utf8TextOf(bytes);
    std::vector<std::string> fields;
    size_t pos = 0;
    for (;;) {
        const size_t one = text.find('\x01', pos);
        // The last piece is stored before the loop ends, so text without a separator still gives
        // one field; the missing handle and password are then passed as empty strings.
        fields.push_back(
            text.substr(pos, one == std::string::npos ? std::string::npos : one - pos));
        if (one == std::string::npos) break;
        pos = one + 1;
    }
    SmtpLogin(s, fields.size() > 1 ? fields[1] : "", fields.size() > 2 ? fields[2] : "");
}

// Prefers what stands between angle brackets, so "FROM:<anna@host> SIZE=900" gives "anna@host" and
// parameters fall away. Without a bracket pair it takes the text after the first colon up to a
// space. "FROM:<>" gives an empty address.
std::string SmtpPathAddress(const std::string& argument) {
    const size_t lt = argument.find('<');
    const size_t gt = lt == std::string::npos ? lt : argument.find('>', lt);
    if (gt != std::string::npos) return argument.substr(lt + 1, gt - lt - 1);
    const size_t colon = argument.find(':');
    const std::string after = colon == std::string::npos ? argument : argument.substr(colon + 1);
    return after.substr(0, after.find(' '));
}

// Chooses by domain: none or the board's own looks up a local user, a gateway domain builds a
// netmail target, and others are refused. The caller needs reply only when the result is empty.
std::string SmtpRecipientTarget(const LineSession& s, const std::string& address,
                                std::string& reply) {
    const size_t at = address.find('@');
    const std::string local = address.substr(0, at);
    std::string domain;
    if (at != std::string::npos) {
        const std::string after = address.substr(at + 1);
        domain = LowerAscii(after.substr(0, after.find('@')));
    }
    // Mail addresses can't easily hold spaces, so "john.smith" and "john_smith" both stand for the
    // name "john smith".
    std::string name = local;
    for (char& c : name)
        if (c == '_' || c == '.') c = ' ';
    const bool local_domain = domain.empty() || domain == LowerAscii(BoardSettings.hostname) ||
                              domain == "localhost" || domain == "[127.0.0.1]";
    if (!local_domain) {
        std::string labels;
        if (!EndsWithGateway(domain, labels)) {
            reply = "550 5.7.1 This server only delivers to " + BoardSettings.name +
                    "'s own callers (and FidoNet)";
            return "";
        }
        if (!FidoSettings.on) {
            reply = "550 5.7.1 This BBS isn't on FidoNet";
            return "";
        }
        if (s.level < FidoSettings.netmail_level) {
            reply = "550 5.7.1 Netmail isn't available to you";
            return "";
        }
        int64_t point = 0, node = 0, net = 0, zone = 0;
        size_t pos = 0;
        // Reads the labels by their first letter, in whatever order they come; a repeated letter
        // overwrites the earlier value and other letters are ignored. "p4.f3.n2.z1" with the name
        // "john smith" ends as "n:john smith@1:2/3.4".
        for (;;) {
            const size_t dot = labels.find('.', pos);
            const std::string label =
                labels.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
            if (!label.empty()) {
                const int64_t v = LeadingInteger(label.substr(1));
                const int64_t value = v < 0 ? 0 : v;
                if (label[0] == 'p') point = value;
                if (label[0] == 'f') node = value;
                if (label[0] == 'n') net = value;
                if (label[0] == 'z') zone = value;
            }
            if (dot == std::string::npos) break;
            pos = dot + 1;
        }
        // Only zone and net are required. A missing node stays 0, and point 0 is left out of the
        // target.
        if (zone == 0 || net == 0) {
            reply = "550 5.1.3 That FidoNet address needs a zone and a net";
            return "";
        }
        return "n:" + name + "@" + std::to_string(zone) + ":" + std::to_string(net) + "/" +
               std::to_string(node) + (point ? "." + std::to_string(point) : "");
    }
    const std::string lower = LowerAscii(local);
    int64_t user = 0;
    // The role names go to the user with the lowest id among those at level 100 or above, whatever
    // that user's handle is.
    if (lower == "postmaster" || lower == "sysop" || lower == "abuse") {
        user = QueryInt("SELECT id FROM users WHERE level >= 100 ORDER BY id LIMIT 1");
    } else if (!local.empty()) {
        // The address as written is tried first, so a handle that really contains a dot or
        // underscore is found before the form with spaces.
        user = UserIdByHandle(local);
        if (user == 0) user = UserIdByHandle(name);
    }
    if (user == 0) {
        reply = "550 5.1.1 Nobody called " + local + " here";
        return "";
    }
    return "u:" + std::to_string(user);
}

// Expects the whole message in blockBuf and the targets that RCPT collected. Both ways out clear
// the transaction, so a following message has to name its recipients again.
void SmtpDeliverData(LineSession& s) {
    if (s.blockLen > kMaxBlockBytes) {
        QueueReplyLine(s, "552 5.3.4 That's too big");
        SmtpResetTransaction(s);
        return;
    }
    const std::string headers = SplitHeaderBlock(s.blockBuf);
    // Encoded words are decoded before trimming and cutting, so the 72-character limit applies to
    // the readable subject and can't split an encoded word.
    std::string subject =
        FirstChars(TrimSpaces(DecodeHeaderWords(HeaderValue(headers, "Subject"))), kSubjectChars);
    if (subject.empty()) subject = "(no subject)";
    std::string body = MessageBodyText(s.blockBuf, 0);
    if (body.empty()) body = "(This message had no plain text part.)\n";
    int64_t delivered = 0;
    std::string names;
    for (const std::string& target : s.recipients) {
        if (target.rfind("u:", 0) == 0) {
            const int64_t to = LeadingInteger(target.substr(2));
            if (DeliverMail(s.userId, s.handle, to, subject, body, "") > 0) ++delivered;
            names += HandleByUserId(to) + " ";
        } else {
            const std::string rest = target.substr(2);
            // "n:john smith@1:2/3" is split at its last "@" into the name "john smith" and the
            // address "1:2/3".
            const size_t at = rest.rfind('@');
            if (ExecSql("INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, "
                        "body, made) VALUES(:f, :fn, :tn, :ta, :s, :b, :now)",
                        {{":f", s.userId},
                         {":fn", s.handle},
                         {":tn", rest.substr(0, at)},
                         {":ta", rest.substr(at + 1)},
                         {":s", subject},
                         {":b", body},
                         {":now", NowSeconds()}}))
                ++delivered;
            names += rest + " ";
        }
    }
    LogLine("smtp: " + s.handle + " sent mail to " + TrimSpaces(names));
    SmtpResetTransaction(s);
    // The whole message gets one reply, and a single successful target is enough for 250.
    QueueReplyLine(s, delivered > 0 ? "250 2.0.0 Delivered" : "554 5.3.0 It couldn't be delivered");
}

void SmtpCommand(LineSession& s, const std::string& rawLine) {
    // In these steps the line is an answer and isn't looked up as a command, so even "QUIT" would
    // be taken as login data.
    if (s.sessionStep >= 2 && s.sessionStep <= 4) {
        const std::string answer = TrimSpaces(rawLine);
        if (s.sessionStep == 2) {
            s.pendingUser = Base64Text(answer);
            s.sessionStep = 3;
            QueueReplyLine(s, "334 UGFzc3dvcmQ6");
        } else if (s.sessionStep == 3) {
            SmtpLogin(s, s.pendingUser, Base64Text(answer));
        } else {
            SmtpAuthPlain(s, answer);
        }
        return;
    }
    const std::string line = TrimSpaces(rawLine);
    const size_t sp = line.find(' ');
    const std::string command = UpperAscii(line.substr(0, sp));
    const std::string arg = sp == std::string::npos ? "" : TrimSpaces(line.substr(sp + 1));
    const std::string& host = BoardSettings.hostname;
    // A blank line gets no reply.
    if (command.empty()) return;
    if (command == "EHLO") {
        s.heloName = arg;
        SmtpResetTransaction(s);
        // A hyphen after 250 announces more lines and a space marks the last, so the SIZE line has
        // to stay at the end. STARTTLS is offered only while the session can still use it.
        QueueReplyLine(s, "250-" + host + " hello " + arg);
        if (CanStartTls(s)) QueueReplyLine(s, "250-STARTTLS");
        for (const char* l : {"250-AUTH PLAIN LOGIN", "250-8BITMIME", "250-ENHANCEDSTATUSCODES"})
            QueueReplyLine(s, l);
        QueueReplyLine(s, "250 SIZE " + std::to_string(kMaxBlockBytes));
    } else if (command == "HELO") {
        s.heloName = arg;
        SmtpResetTransaction(s);
        QueueReplyLine(s, "250 " + host);
    } else if (command == "AUTH") {
        Auth(s, arg);
    } else if (command == "MAIL") {
        if (s.userId == 0) {
            QueueReplyLine(s, "530 5.7.0 Log in first (AUTH, with your BBS handle and password)");
            return;
        }
        // A new MAIL abandons an unfinished one, so its recipients can't carry over to this
        // message.
        SmtpResetTransaction(s);
        s.sender = SmtpPathAddress(arg);
        QueueReplyLine(s, "250 2.1.0 OK");
    } else if (command == "RCPT") {
        if (s.userId == 0) {
            QueueReplyLine(s, "530 5.7.0 Log in first");
            return;
        }
        // Checked before the address is resolved: with 50 stored, the 51st gets a 452 and the
        // first 50 remain valid.
        if (s.recipients.size() >= kMaxRecipients) {
            QueueReplyLine(s, "452 4.5.3 Too many recipients");
            return;
        }
        std::string reply;
        const std::string target = SmtpRecipientTarget(s, SmtpPathAddress(arg), reply);
        if (target.empty()) {
            QueueReplyLine(s, reply);
            return;
        }
        s.recipients.push_back(target);
        QueueReplyLine(s, "250 2.1.5 OK");
    } else if (command == "DATA") {
        // Recipients can only be added after a login, so this check also keeps DATA from sessions
        // that aren't logged in.
        if (s.recipients.empty()) {
            QueueReplyLine(s, "503 5.5.1 RCPT first");
            return;
        }
        s.sessionStep = 1;
        // Starts the block empty, so no text or length from an earlier message is counted in this
        // one.
        s.blockLen = 0;
        s.blockBuf.clear();
        QueueReplyLine(s, "354 Send the message; end it with a line holding only .");
    } else if (command == "RSET") {
        SmtpResetTransaction(s);
        QueueReplyLine(s, "250 2.0.0 OK");
    } else if (command == "NOOP") {
        QueueReplyLine(s, "250 2.0.0 OK");
    } else if (command == "VRFY") {
        // The answer is the same for every argument and doesn't tell whether a handle exists.
        QueueReplyLine(s, "252 2.5.0 Send it and see");
    } else if (command == "QUIT") {
        QueueReplyLine(s, "221 2.0.0 Goodbye");
        s.closing = 1;
    } else if (command == "STARTTLS") {
        if (!CanStartTls(s) || s.userId != 0) {
            QueueReplyLine(s, "454 4.7.0 TLS not available");
            return;
        }
        // The 220 has to be queued before the relay starts, because the client begins its TLS
        // handshake on seeing it.
        QueueReplyLine(s, "220 2.0.0 Ready to start TLS");
        if (!StartTlsRelay(s)) QueueReplyLine(s, "454 4.7.0 TLS not available");
    } else {
        QueueReplyLine(s, "500 5.5.2 Unknown command");
    }
}
