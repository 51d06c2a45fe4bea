// The panel's second set of pages, actions and uploads (held posts, groups, file areas,
// screens, the teletext pages and FidoNet), called by the router for every name its own
// tables do not hold. Until they are built the pages answer "No such page." (FidoNet with
// FidoNet off sends the browser to /sysop), the actions go back to /sysop and the uploads
// answer "No such page.". Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

// A GET page the router's own table does not hold; false, with nothing answered, when the
// name is no page.
bool ServeMoreSysopPages(HttpConnection& http, WebSession& session, const std::string& page,
                         const std::string& query);
// A POST action DoSysopAction does not know; the location to answer with.
std::string DoMoreSysopActions(WebSession& session, const std::string& action,
                               HttpConnection& http);
// The raw-body uploads "upload", "fileup" and "screenup" (the form token already checked):
// writes the whole answer.
void ReceiveSysopUpload(HttpConnection& http, WebSession& session, const std::string& page,
                        const std::string& query);
