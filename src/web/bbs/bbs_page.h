// The pieces every page and action of the members' web BBS shares: the page layout with the
// member's navigation bar, the form-token field, the redirect answer, the read test of an area
// and the dates the pages show. Every text from data is HTML-escaped before it reaches a page.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "web/web_sessions.h"

struct HttpConnection;

// The whole HTML page: the site head, the member's navigation bar (none without a session),
// the title as a heading, the body and the site foot.
std::string BbsPage(std::string_view title, std::string_view body, const WebSession* session);
// The hidden form field f that every POST form carries.
std::string FormTokenInput(const WebSession& session);
// "303 See Other" to the location with the extra header lines after it ("" for none).
void SendBbsRedirect(HttpConnection& http, const std::string& location,
                     const std::string& extraHeaders);
bool SessionCanReadArea(const WebSession& session, int64_t areaId);
// The area's write level; 0 when there is no such area.
int64_t AreaWriteLevel(int64_t areaId);
// "dd/mm/yyyy" of local seconds, with " hh:ii" after it when withTime is set.
std::string BbsDateText(int64_t localSeconds, bool withTime);
// The body of the web BBS's 404 page.
inline constexpr const char* kBbsNotHereBody =
    "<p>There's nothing there. <a href=/bbs>The message areas &rarr;</a></p>";
