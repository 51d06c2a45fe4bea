// News feeds into pages: a small tolerant scanner for RSS and Atom (tags found by name, text
// between them, markup removed, character references decoded, dates shortened), and the
// builder of the headlines page and one page per story after it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/feeds.h"
#include "teletext/page.h"

struct NewsItem {
    std::string title, date, body;  // plain text; date and body may be empty
};

// The stories of an RSS or Atom text, in feed order, and the channel's title; their texts hold
// no control characters.
std::vector<NewsItem> ParseFeedItems(std::string_view body, std::string& channelTitle);
// The text of the first element of that name in the block (CDATA kept as it is, else
// decoded); empty when there is none or it is empty.
std::string ElementText(std::string_view block, std::string_view name);
// Character references by name or number decoded; unknown ones, and numbers that are no
// character, stay as written.
std::string DecodeEntities(std::string_view text);
// Tags become spaces, white space runs one space, ends trimmed.
std::string StripTags(std::string_view text);
// "10 Jun 04:00" of an RFC 822 date, "05 Mar 14:07" of an ISO 8601 one.
std::string ShortFeedDate(std::string_view text);

// Word-wraps the text to 38 columns onto rows first..last, each line in the colour from
// column 1; a text too long ends on the last row with "..." and sets cut. The row after the
// last one written.
int64_t WrapOntoRows(TeletextPage& page, int64_t firstRow, int64_t lastRow, int colour,
                     std::string_view text, bool& cut);
// Replaces the feed's headlines page and story pages with those of the items.
void BuildNewsPages(FeedDefinition& feed, const std::vector<NewsItem>& items,
                    const std::string& channelTitle);
