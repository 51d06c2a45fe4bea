// The web BBS's search page (messages, files and teletext pages), the following page (the
// alerts of what the member follows, then all marked seen, and the follows themselves) and a
// member's profile. Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

std::string BbsSearchPage(const WebSession& session, const std::string& q);
std::string BbsFollowingPage(const WebSession& session);
// The whole page of the handle's profile; "" when nobody has that handle.
std::string BbsProfilePage(const WebSession& session, const std::string& handle);
