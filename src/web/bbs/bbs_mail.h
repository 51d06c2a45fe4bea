// The web BBS's private-mail pages (the list, one mail with its delete and reply forms, the
// compose form) and the upload page with its inline script. Opening a mail marks it read;
// nothing else here writes. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "web/web_sessions.h"

std::string BbsMailListPage(const WebSession& session);
std::string BbsMailComposeForm(const WebSession& session, const std::string& to,
                               const std::string& subject, const std::string& body);
// The note in front of the compose form when the addressee named nobody.
std::string BbsNoSuchUserNote(const std::string& to);
// "" when the mail is not the member's.
std::string BbsMailReadPage(const WebSession& session, int64_t mailId);
std::string BbsUploadPage(const WebSession& session);
