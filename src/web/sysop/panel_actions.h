// The panel's POST actions on callers, users, areas, bans, backups, Varidada, the scheduler
// and FidoNet. Each gives the location the router answers 303 with, nearly always carrying
// an ok message; refusals travel the same way. The session is valid (level 90 or more) and
// the form token checked before any action runs. Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

// An empty location: the answer goes out later, from the worker pool's answer (a new password
// is hashed off the loop).
std::string DoSysopAction(WebSession& session, const std::string& action, HttpConnection& http,
                          const std::string& query);
