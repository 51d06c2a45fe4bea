// The web BBS's reading pages: the areas, the new messages, one area a page at a time, one
// message with its neighbours, reactions, thread and reply form, and the form for a new
// message. Each gives the body of its page ("" when there is nothing to show). Only the
// message page writes: it raises the member's last-read mark, never lowering it.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "web/web_sessions.h"

std::string BbsAreasPage(const WebSession& session);
std::string BbsNewMessagesPage(const WebSession& session);
std::string BbsAreaPage(const WebSession& session, int64_t areaId, int64_t before);
// The line the area page opens with after a post was held or refused; "" for other notes.
std::string BbsPostingNote(const std::string& note);
std::string BbsMessagePage(const WebSession& session, int64_t messageId);
std::string BbsWriteMessagePage(const WebSession& session, int64_t areaId);
// The quote a reply form starts with: at most six lines, stopping at a signature line.
std::string ReplyQuote(const std::string& body);
