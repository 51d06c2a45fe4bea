// The panel's second set of pages, actions and uploads (held posts, groups, file areas,
// screens, the teletext pages and FidoNet), called by the router for every name its own
// tables do not hold. /sysop/fido with FidoNet off sends the browser to /sysop; an unknown
// action goes back to /sysop. Main thread only.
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
