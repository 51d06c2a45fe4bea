// The mail collection server: a caller's private mail over POP3 (USER/PASS, CAPA, STLS, UIDL,
// TOP), each row served as a message built on demand; RETR marks it read, DELE'd rows go at
// QUIT. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/line_sessions.h"

// The gateway domain written into netmail senders' addresses; SMTP takes this and one more.
constexpr const char* kFidoGatewayDomain = "fidonet.org";
constexpr const char* kFidoGatewayDomainOther = "fidonet.net";

void Pop3Command(LineSession& session, const std::string& line);
// The mail row as a message with LF line ends; "" when the row is gone.
std::string RenderMailMessage(int64_t mailId);
// The size of every maildrop entry as LIST gives it, from one query.
std::vector<int64_t> MaildropSizes(const LineSession& session);
// UTF-8 bytes plus one for every LF: the size as sent with CR LF.
int64_t Pop3Octets(const std::string& text);
// The mail id of a message number; 0 after the error reply.
int64_t Pop3MessageId(LineSession& session, const std::string& argument);
// The TOP excerpt: the head and the first k body lines.
std::string Pop3TopExcerpt(const std::string& text, int64_t k);
