// The mail submission server: logged-in callers send private mail to the board's callers, and
// with FidoNet on to FidoNet users in the gateway address form (queued as netmail). Nothing is
// relayed elsewhere. Main thread only.
#pragma once
#include <string>

#include "services/line_sessions.h"

constexpr size_t kMaxRecipients = 50;

void SmtpCommand(LineSession& session, const std::string& line);
// The DATA block is complete: decode, deliver, reply, reset.
void SmtpDeliverData(LineSession& session);
void SmtpResetTransaction(LineSession& session);
void SmtpAuthPlain(LineSession& session, const std::string& response);
void SmtpLogin(LineSession& session, const std::string& handle, const std::string& password);
// The address of a MAIL FROM or RCPT TO argument.
std::string SmtpPathAddress(const std::string& argument);
// "u:" + user id or "n:" + name + "@" + zone:net/node[.point]; "" after setting the refusal.
std::string SmtpRecipientTarget(const LineSession& session, const std::string& address,
                                std::string& reply);
// Base64 decoded, read as UTF-8 up to the first NUL.
std::string Base64Text(const std::string& text);
