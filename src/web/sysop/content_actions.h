// The panel's actions on content waiting for a decision or kept in folders: held posts,
// groups and their members, file areas, the files of an area, and screens and bulletins.
// Each reads its form fields and returns the location to answer with (303); refusals travel
// as the ok message. Main thread only.
#pragma once
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

std::string HeldPostAction(WebSession& session, HttpConnection& http);
std::string GroupAction(WebSession& session, HttpConnection& http);
std::string FileAreaAction(WebSession& session, HttpConnection& http);
std::string AreaFileAction(WebSession& session, HttpConnection& http);
std::string ScreenAction(WebSession& session, HttpConnection& http);
// StripControlChars, then spaces trimmed: how every typed name and description is taken.
std::string CleanedField(const std::string& text);
