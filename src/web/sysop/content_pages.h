// The panel's pages of content: held posts, groups, file areas with their files, screens and
// bulletins, the teletext pages and FidoNet. Each returns the body RouteSysopPanel's
// ServeMoreSysopPages wraps in SysopPage; they read only. Every text from the database, files,
// settings or the request is escaped, and every posting form carries the session's token.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

std::string SysopHeldPage(const WebSession& session, const std::string& ok);
std::string SysopGroupsPage(const WebSession& session, const std::string& ok);
// area: the decoded query field a; an area's files when it names one.
std::string SysopFilesPage(const WebSession& session, const std::string& area,
                           const std::string& ok);
// One area's files page, built on a worker and sent, titled "File areas", when it is back;
// false (nothing sent) when area names no area.
bool ServeAreaFilesLater(HttpConnection& http, const WebSession& session, const std::string& area,
                         const std::string& ok);
// view: the decoded query field v, "screens/name" or "bulletins/name", to show one file.
std::string SysopScreensPage(const WebSession& session, const std::string& view,
                             const std::string& ok);
std::string SysopTeletextPage(const WebSession& session, const std::string& ok);
std::string SysopFidoPage(const WebSession& session, const std::string& ok);
// The script of an upload box: a chosen file names an empty name field (characters other
// than letters, digits, ".", "_" and "-" as "_"), and the button posts the file's bytes as the
// body to the address (a JavaScript expression after its opening quote), shows the answer and
// reloads the page after reloadMs.
std::string UploadBoxScript(const std::string& picker, const std::string& nameField,
                            const std::string& button, const std::string& answer,
                            const std::string& address, int reloadMs);
// A hidden form field holding the value, quoted and escaped.
std::string HiddenField(const char* name, const std::string& value);
