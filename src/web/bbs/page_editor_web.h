// The teletext page editor in the browser, for co-sysops and sysops (level 90 and up): the
// editor page, the page and template JSON it opens, and the two saves into the page's .tti
// file, after which the page store is reloaded. Live and feed pages are refused. Main thread
// only; the JSON producers use SharedPageBuffer within their call.
#pragma once
#include <cstdint>
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

// The body of the "Teletext page editor" page; pageText is the page query (kept when it is a
// page number, else empty).
std::string BuildPageEditor(const WebSession& session, const std::string& pageText);
// Page JSON of the subpage (the nearest one when the index is out of range), {"live":1} for
// live and feed pages, a new-page object for a number with no subpage, "" below 100 or above
// 8FF.
std::string EditorPageJson(int64_t page, int64_t subpage);
// Page JSON of the template put on the page number; "" when it can't be read.
std::string TemplatePageJson(const std::string& name, int64_t page);
// The form fields page, sub, cells, desc, l0..l3 into the page store and the page's file:
// "ok:" and the subpage index saved, or the refusal.
std::string SaveEditedPage(const WebSession& session, const HttpConnection& http);
// The form fields page, sub, row, col, style, rows: a Level 3.5 font style at the cell (style
// 0 takes it away): "ok:" and the subpage index, or the refusal.
std::string SetPageFontStyle(const WebSession& session, const HttpConnection& http);
bool IsFeedPage(int64_t page);
