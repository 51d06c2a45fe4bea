// The news server: every area a session may read is a newsgroup "orvik." + its slug, every
// message an article numbered by its id; logged-in callers post through the board's one
// posting entry. Reader mode of NNTP with OVER, HDR, NEWNEWS, AUTHINFO USER/PASS and
// STARTTLS. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "messages/message_base.h"
#include "services/line_sessions.h"

struct NntpGroupRow {
    int64_t id = 0;
    std::string name, group, description;
    int64_t writelevel = 0;
    int64_t low = 1, high = 0, count = 0;
};

void HandleNntpCommand(LineSession& session, const std::string& line);
// The data-block handler of POST.
void PostNntpArticle(LineSession& session);

std::string NntpGroupName(const std::string& areaName);
// "<" + id + "@" + hostname + ">".
std::string MessageIdOf(int64_t id);
std::vector<NntpGroupRow> ListNntpGroups(const LineSession& session);
// The first readable group of that name (no case); false when none.
bool SelectGroupByName(const LineSession& session, const std::string& name, NntpGroupRow& out);
bool WildmatMatch(const std::string& pattern, const std::string& text);
// A comma list of wildmats, "!" negating; the last pattern that matches decides.
bool GroupMatchesWildmats(const std::string& wildmats, const std::string& group);
// "n", "n-", "n-m"; empty: the current article to itself.
void ParseArticleRange(const std::string& range, int64_t current, int64_t& from, int64_t& to);
// yymmdd or yyyymmdd and hhmmss as local clock seconds.
int64_t ParseNewnewsDate(const std::string& date, const std::string& time);
bool CanReadArticle(const LineSession& session, int64_t id, MessageRow* out = nullptr);
// The message-ids of the replyto chain, oldest first, at most the 20 nearest. known, when
// given, holds id -> replyto of messages already read (a range's), saving their queries.
std::string ReferencesOf(const MessageRow& message,
                         const std::unordered_map<int64_t, int64_t>* known = nullptr);
// A logged-in reader's reading mark of the area goes up to the article served; the marks are
// written together by WriteNntpReadMarks, which the line pump calls every pass.
void NoteArticleRead(int64_t userId, int64_t areaId, int64_t messageId);
void WriteNntpReadMarks();
std::string ArticleBodyText(const MessageRow& message);
void WriteArticleHeaders(LineSession& session, const MessageRow& message);
std::string ArticleHeaderValue(const MessageRow& message, const std::string& field);
std::string OverviewLine(const MessageRow& message,
                         const std::unordered_map<int64_t, int64_t>* known = nullptr);

// Article verbs, OVER/XOVER and HDR/XHDR (nntp_articles.cpp).
void NntpArticleVerb(LineSession& session, const std::string& verb, const std::string& args);
void NntpNextLast(LineSession& session, bool next);
void NntpOver(LineSession& session, const std::string& args);
void NntpHdr(LineSession& session, const std::string& verb, const std::string& args);
