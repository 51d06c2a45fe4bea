// The panel's page frame, form token input, ok line and redirect.
#include "web/sysop/panel_layout.h"

#include <cstdio>

#include "accounts/held_posts.h"
#include "fidonet/fido_settings.h"
#include "platform/clock.h"
#include "web/http_params.h"
#include "web/site_page.h"
#include "web/web_server.h"

namespace {
// Builds the HTML frame and the small text pieces that panel pages are put together from.
// SysopPage joins SysopPageTop, the body and SysopPageEnd; a null session, as on the login page,
// leaves the navigation out. The bar is built anew for each page from a fixed link table, the
// FidoNet setting and a count of held posts. An action's outcome travels in the URL:
// SysopOkLocation encodes it and SysopOkLine escapes it for the next page. The date functions
// split local seconds and pad the parts with TwoDigits.
struct NavLink {
    const char* label;
    const char* href;
};

// Shown in this order. The addresses go into the page without quotes, so none may hold a space or
// a closing angle bracket. NavigationBar compares /sysop/fido and /sysop/held as text, so a change
// to either has to be made there too.
const NavLink kNavigation[] = {
    {"Overview", "/sysop"},
    {"Users", "/sysop/users"},
    {"Message areas", "/sysop/areas"},
    {"Held", "/sysop/held"},
    {"Groups", "/sysop/groups"},
    {"Files", "/sysop/files"},
    {"Screens", "/sysop/screens"},
    {"Teletext", "/sysop/pages"},
    {"FidoNet", "/sysop/fido"},
    {"Varidada", "/sysop/wyrm"},
    {"Numbers", "/sysop/stats"},
    {"Schedule", "/sysop/schedule"},
    {"Bans and backups", "/sysop/security"},
    {"Log", "/sysop/log"},
    {"Log out", "/sysop/logout"},
};

std::string NavigationBar(const WebSession& session) {
    std::string nav = "<nav style='margin-bottom:14px'>";
    bool first = true;
    for (const NavLink& link : kNavigation) {
        const std::string href = link.href;
        if (href == "/sysop/fido" && !FidoSettings.on) continue;
        std::string label = link.label;
        if (href == "/sysop/held") {
            // Counted again for each page with a session: 3 held posts give "Held (3)", none gives
            // plain "Held".
            const int64_t held = CountHeldPosts();
            if (held >= 1) label += " (" + std::to_string(held) + ")";
        }
        // Written before a link rather than after it, so neither a skipped FidoNet link nor the
        // last one leaves a stray dot.
        if (!first) nav += " &middot; ";
        first = false;
        nav += "<a href=" + href + ">" + label + "</a>";
    }
    return nav + " <span style='color:#777'>(" + EscapeForHtml(session.handle) + ")</span></nav>";
}

std::string TwoDigits(int n) {
    // The digit arithmetic below only works from 0 to 99, where 7 gives "07". Other values go
    // through snprintf, which widens instead of cutting: 123 stays "123".
    if (n < 0 || n > 99) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d", n);
        return text;
    }
    // Every row of a long listing has dates: no formatting call for the usual case.
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}
}  // namespace

std::string SysopPageTop(std::string_view title, const WebSession* session) {
    std::string page = SitePageHead("Sysop: " + std::string(title));
    page += "<main><h1>" + EscapeForHtml(title) + "</h1>";
    if (session) page += NavigationBar(*session);
    return page;
}

std::string SysopPageEnd() {
    // Pages use the classes ok, bad and inline by name in their markup, so renaming one here takes
    // away its look there.
    return "</main><style>input,select,button{background:#111;color:#ddd;border:1px solid #444;"
           "padding:3px 6px;font:inherit}button{cursor:pointer;background:#0000c0;color:#fff}"
           ".ok{color:#5f5}.bad{color:#f55}form.inline{display:inline}.wide{overflow-x:auto}"
           "main{max-width:1320px}</style>" +
           SitePageFoot();
}

std::string SysopPage(std::string_view title, std::string_view body, const WebSession* session) {
    std::string page = SysopPageTop(title, session);
    page += body;
    page += SysopPageEnd();
    return page;
}

std::string SysopFormTokenInput(const WebSession& session) {
    // The token stands without quotes, so it must hold no character that would end an unquoted
    // attribute value.
    return "<input type=hidden name=f value=" + session.formToken + ">";
}

std::string SysopOkLine(std::string_view ok) {
    if (ok.empty()) return "";
    return "<p class=ok>" + EscapeForHtml(ok) + "</p>";
}

std::string QuotedValue(std::string_view text) {
    return "\"" + EscapeForHtml(text) + "\"";
}

std::string WithoutApostrophes(std::string text) {
    // Removed rather than escaped: the browser turns an escaped apostrophe back into a plain one
    // before it runs the attribute's script, which would end the prompt's string early. "D'Arc"
    // becomes "DArc".
    std::erase(text, '\'');
    return text;
}

std::string PercentEncodeValue(std::string_view text) {
    return PercentEncode(text, "-_.~");
}

std::string SysopOkLocation(std::string_view page, std::string_view message) {
    // The page must not have a query yet, as the question mark is put in regardless. "Saved &
    // sent" travels as "Saved%20%26%20sent"; a bare ampersand would end the ok field after
    // "Saved".
    return std::string(page) + "?ok=" + PercentEncodeValue(message);
}

void SendSysopRedirect(HttpConnection& http, const std::string& location,
                       const std::string& extraHeaders) {
    SendSeeOther(http, location, extraHeaders);
}

std::string PanelDate(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + std::to_string(t.year);
}

std::string PanelDayTime(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return TwoDigits(t.day) + "/" + TwoDigits(t.month) + " " + TwoDigits(t.hour) + ":" +
           TwoDigits(t.minute);
}

std::string PanelDayMonth(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return TwoDigits(t.day) + "/" + TwoDigits(t.month);
}

std::string PanelShortDate(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    // The remainder keeps the last two digits of the year, and the padding keeps their zero: 2005
    // gives "05".
    return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.year % 100);
}

std::string PanelDateAndTime(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return PanelDate(localSeconds) + " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string PanelIsoMinute(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    // With the year first and the other parts padded, these texts sort in order of time as long as
    // years have four digits.
    return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
           TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}
