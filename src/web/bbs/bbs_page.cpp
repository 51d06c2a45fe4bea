// The web BBS page layout and its small shared pieces.
#include "web/bbs/bbs_page.h"

#include <cstdio>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "messages/mail.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "web/site_page.h"
#include "web/web_server.h"

namespace {

// Lays out the member pages and supplies the small pieces they share. BbsPage puts the head, the
// navigation bar, the heading, the finished body and the foot together in that order. The bar
// queries the unread mail and alert counts afresh for each page, so a change made while the body
// was built already shows in it. The remaining functions are thin helpers that keep no state of
// their own.
std::string NavigationBar(const WebSession& session) {
    const int64_t mails = CountUnreadMail(session.userId);
    const int64_t alerts = CountUnseenAlerts(session.userId);
    std::string bar =
        "<nav class=bbsnav><a href=/bbs>Message areas</a> <a href=/bbs/new>New messages</a> "
        "<a href=/bbs/mail>Mail";
    if (mails >= 1) bar += " (" + std::to_string(mails) + ")";
    bar += "</a> <a href=/bbs/following>Following";
    if (alerts >= 1) bar += " (" + std::to_string(alerts) + ")";
    bar += "</a> <a href=/bbs/search>Search</a> <a href=/bbs/upload>Upload</a>";
    if (session.level >= kLevelCoSysop)
        bar += " <a href=/bbs/edit>Page editor</a> <a href=/sysop>Sysop</a>";
    return bar + " <span class=me>" + EscapeForHtml(session.handle) +
           " &middot; <a href=/bbs/logout>log out</a></span></nav>";
}

}  // namespace

// The title is plain text and is escaped for the heading, but the body is appended as it stands,
// so callers must pass finished HTML.
std::string BbsPage(std::string_view title, std::string_view body, const WebSession* session) {
    std::string page = SitePageHead(std::string(title) + " - " + BoardSettings.name) + "<main>";
    if (session) page += NavigationBar(*session);
    page += "<h1>" + EscapeForHtml(title) + "</h1>";
    page.append(body);
    return page + "</main>" + SitePageFoot();
}

std::string FormTokenInput(const WebSession& session) {
    // The value is written without quotes, so the token must not contain a space or ">".
    return "<input type=hidden name=f value=" + session.formToken + ">";
}

void SendBbsRedirect(HttpConnection& http, const std::string& location,
                     const std::string& extraHeaders) {
    SendSeeOther(http, location, extraHeaders);
}

bool SessionCanReadArea(const WebSession& session, int64_t areaId) {
    return IsAreaVisible(areaId, session.level, session.userId);
}

int64_t AreaWriteLevel(int64_t areaId) {
    return QueryInt("SELECT writelevel FROM areas WHERE id = :a", {{":a", areaId}});
}

std::string BbsDateText(int64_t localSeconds, bool withTime) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    char text[40];
    // Day and month are padded to two digits: 5 March 2024 at 9:07 gives "05/03/2024 09:07".
    if (withTime)
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                      t.minute);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.day, t.month, t.year);
    return text;
}
