// The panel's three raw-body uploads: a teletext page file, a file into an area, and a screen
// or bulletin. The body is the file; the other values come in the query. Each returns the
// plain-text answer (refusals included, all sent with 200); a refusal writes and logs nothing.
// Main thread only.
#pragma once
#include <string>
#include <string_view>

#include "web/web_sessions.h"

constexpr size_t kPanelUploadMax = 1048576;

// The page number a .tti body names in its first "PN," line (any case); -1 for none.
int PageNumberOfTti(std::string_view body);
std::string ReceivePageUpload(const WebSession& session, std::string_view body);
std::string ReceiveAreaFileUpload(const WebSession& session, std::string_view body,
                                  const std::string& query);
std::string ReceiveScreenUpload(const WebSession& session, std::string_view body,
                                const std::string& query);
