// The panel's page bodies, each the HTML that RouteSysopPanel wraps in SysopPage. They read
// only; every text from the database, the nodes, files or settings is escaped, and every form
// carries the session's token. ok is the query field ok (an action's outcome).
#pragma once
#include <string>

#include "web/web_sessions.h"

// Who is on, a line to every node, the system's figures.
std::string SysopOverviewPage(const WebSession& session, const std::string& ok);
// One form a user; Delete and the merge form for the sysop only.
std::string SysopUsersPage(const WebSession& session, const std::string& ok);
// One form a message area, and the form for a new one.
std::string SysopAreasPage(const WebSession& session, const std::string& ok);

// The last 300 lines of the log.
std::string SysopLogPage();
// Bans in force, the ban form, the backups and "Back up now".
std::string SysopSecurityPage(const WebSession& session, const std::string& ok);
// One form a Varidada player and the confirmed new game.
std::string SysopVaridadaPage(const WebSession& session, const std::string& ok);
// Calls and messages a day over 30 days, calls by hour, ways in and most messages.
std::string SysopNumbersPage();
// The scheduled events with their next run and "Run now".
std::string SysopSchedulePage(const WebSession& session, const std::string& ok);
