// Searching the whole board: messages (ranked by the full-text index when the database has one,
// else word by word, newest first), the files of the file areas the caller may see, and the
// teletext pages their level may see; and the search screens (states 88 to 90), which gather
// the hits into the pager. Every search stops at its limit and only ever returns what the
// searching caller may read. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/node.h"

struct SearchHitRow {
    int64_t id = 0, area = 0;
    std::string subject, fromname;
    int64_t posted = 0;
    std::string snip;  // matched terms between the characters 1 and 2 (full-text form)
};

// The full-text MATCH text of typed words: each word a quoted prefix term, each quoted phrase
// a quoted phrase, the characters ()*:^-+ dropped.
std::string SearchMatchQuery(const std::string& words);
// A stored snippet with its marks (characters 1 and 2) kept and everything else made safe for
// a terminal (SafeTerminalText), line ends as spaces: the one cleaner of every snippet shown.
std::string CleanSearchSnippet(std::string_view snip);
// A snippet as one line of pipe-code text of at most maxChars characters: cleaned, "|" as a
// broken bar, "@" shown as typed, matched terms in yellow.
std::string FormatSearchSnippet(const std::string& text, int64_t maxChars);
int64_t SearchMessages(const std::string& words, int64_t level, std::vector<SearchHitRow>& out,
                       int64_t limit, int64_t userId);
// Hits as "area/name|description".
int64_t SearchFiles(const std::string& words, int64_t level, int64_t userId,
                    std::vector<std::string>& out, int64_t limit);
// Hits as "page|snippet line".
int64_t SearchPages(const std::string& words, int64_t level, std::vector<std::string>& out,
                    int64_t limit);

void ShowSearch(Node& node);
void HandleSearchInput(Node& node, const std::string& line);
void ShowSearchResults(Node& node);
void HandleSearchResultsInput(Node& node, const std::string& line);
