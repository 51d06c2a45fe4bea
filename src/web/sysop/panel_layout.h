// The sysop panel's frame: the page layout with its navigation bar and style block, the hidden
// form-token input every panel form carries, the ok line that shows an action's outcome, the
// 303 answer every action ends with, and the small formatters the panel pages share.
// Pure text builders over the settings and a few counts; main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "web/web_sessions.h"

struct HttpConnection;

// A whole panel page: the site's head, the heading, the navigation (with a session), the body
// as given (already escaped), the style block and the foot.
std::string SysopPage(std::string_view title, std::string_view body, const WebSession* session);
// SysopPage in its two parts: all before the body, and all after it.
std::string SysopPageTop(std::string_view title, const WebSession* session);
std::string SysopPageEnd();
// <input type=hidden name=f value=TOKEN>
std::string SysopFormTokenInput(const WebSession& session);
// "<p class=ok>" + the escaped message + "</p>"; "" for an empty message.
std::string SysopOkLine(std::string_view ok);
// The page with the message as its ok query value: "/sysop/users?ok=" + encoded message.
std::string SysopOkLocation(std::string_view page, std::string_view message);
// An attribute value from data: the text escaped, between double quotes.
std::string QuotedValue(std::string_view text);
// The text without its apostrophes, for a name inside a confirm('...') prompt.
std::string WithoutApostrophes(std::string text);
// Every byte but A-Z, a-z, 0-9 and "-_.~" as %XX, so the text travels as one query value.
std::string PercentEncodeValue(std::string_view text);
// 303 See Other to the location, with the extra header lines (each ending CR LF) after it.
void SendSysopRedirect(HttpConnection& http, const std::string& location,
                       const std::string& extraHeaders = "");
// Local seconds in the panel's date notations: "%dd/%mm/%yyyy", "%dd/%mm %hh:%ii", "%dd/%mm",
// "%dd/%mm/%yy", "%dd/%mm/%yyyy %hh:%ii" and "%yyyy-%mm-%dd %hh:%ii".
std::string PanelDate(int64_t localSeconds);
std::string PanelShortDate(int64_t localSeconds);
std::string PanelDateAndTime(int64_t localSeconds);
std::string PanelIsoMinute(int64_t localSeconds);
std::string PanelDayTime(int64_t localSeconds);
std::string PanelDayMonth(int64_t localSeconds);
