// BuildNewsPages: a news feed's headlines page on its own number and one page per story on the
// numbers after it, linked by fastext; each build replaces the last one whole.
#include <algorithm>
#include <cstdio>

#include "authoring/feed_pages.h"
#include "authoring/news_feed.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "teletext/live_draw.h"
#include "teletext/page_store.h"

namespace {

// Turns a feed's parsed items into teletext pages held in the page store. BuildNewsPages drops the
// pages of the previous build, draws the headlines and then draws one story page for each headline
// that was listed. The count of listed headlines ties the steps together: HeadlinesPage sets it,
// StoryPage uses it to find the last story, and it is kept in feed.storyPages so that the next
// build knows how many pages to drop. Story j, counted from 0, sits j + 1 pages after the
// headlines, and the fastext links are computed from that rule.
constexpr int kYellow = 3, kBlue = 4, kCyan = 6, kWhite = 7;
constexpr int64_t kFrontPage = 0x100, kIndexPage = 0x100, kPagesPage = 0x102;

// An empty last line is dropped, because callers take the number of lines as a sign that the text
// needs another row or was cut.
std::vector<std::string> WrappedLines(std::string_view text, int width) {
    const std::string wrapped = WrapText(text, width, "\n");
    if (wrapped.empty()) return {};
    std::vector<std::string> lines = SplitLines(wrapped);
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string ClockText() {
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    return text;
}

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void HeadlinesPage(const FeedDefinition& feed, const std::vector<NewsItem>& items, int64_t count,
                   const std::string& channelTitle, int64_t& listed) {
    TeletextPage page;
    ClearPage(page, feed.page, 0);
    page.description = feed.title;
    WriteTitleBand(page, 1, kBlue, kYellow, feed.title);
    SetCell(page, 3, 0, kCyan);
    // The channel title has 29 columns and the clock 9, filling columns 1 to 38 after the colour
    // code in column 0.
    WriteTextToPage(page, 3, 1, FitChars(channelTitle, 29) + RightAligned(ClockText(), 9));
    listed = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t row = 5 + 2 * i;
        const int64_t story = PageNumberPlus(feed.page, i + 1);
        // Stops at the first page that can't be had instead of skipping it, since the links and
        // the later drop both assume an unbroken run. Rows go 5, 7, 9 and so on; the ninth story
        // is on row 21 and a tenth would need row 23, so nine is the limit.
        if (row > 22 || story < 0 || !FeedMayUsePage(story)) break;
        const int colour = i % 2 == 0 ? kWhite : kCyan;
        const std::vector<std::string> lines =
            WrappedLines(items[static_cast<size_t>(i)].title, 32);
        SetCell(page, row, 0, colour);
        WriteTextToPage(page, row, 1, FitChars(lines.empty() ? "" : lines[0], 32));
        SetCell(page, row, 34, kYellow);
        WriteTextToPage(page, row, 35, PageNumberText(static_cast<int>(story)));
        if (lines.size() > 1) {
            SetCell(page, row + 1, 0, colour);
            // A title of three or more lines ends its second row with "...", and 29 + 3 keeps it
            // within the 32 columns before the page number.
            WriteTextToPage(page, row + 1, 1,
                            lines.size() > 2 ? FirstChars(lines[1], 29) + "..." : lines[1]);
        }
        ++listed;
    }
    if (listed == 0) WriteColouredText(page, 5, 0, kWhite, "No stories just now.");
    // With nothing listed there is no story page to link to, so the first link falls back to the
    // front page.
    SetFastextRow(page, listed == 0 ? kFrontPage : PageNumberPlus(feed.page, 1), kIndexPage,
                  kPagesPage, kFrontPage, {"Top story", "Index", "Pages", "Front"});
    AddFeedPage(page);
}

void StoryPage(const FeedDefinition& feed, const NewsItem& item, int64_t j, int64_t n) {
    TeletextPage page;
    ClearPage(page, PageNumberPlus(feed.page, j + 1), 0);
    page.description = feed.title + ": " + FirstChars(item.title, 40);
    WriteTitleBand(page, 1, kBlue, kWhite, feed.title);
    WriteColouredText(page, 3, 0, kCyan, item.date);
    bool cut = false;
    const int64_t next = WrapOntoRows(page, 4, 8, kYellow, item.title, cut);
    // The body starts one blank row below the title: a one-line title on row 4 gives next = 5 and
    // a body from row 6. A body that only repeats the title is left out.
    if (!item.body.empty() && item.body != item.title)
        WrapOntoRows(page, next + 1, 22, kWhite, item.body, cut);
    const bool first = j == 0, last = j == n - 1;
    // Example with n = 3 and j = 1: this page is feed.page plus 2, back is plus 1 and next is plus
    // 3. The first and last stories link to the headlines instead of a neighbour.
    SetFastextRow(
        page, first ? feed.page : PageNumberPlus(feed.page, j),
        last ? feed.page : PageNumberPlus(feed.page, j + 2), feed.page, kFrontPage,
        {first ? "Headlines" : "Back", last ? "Headlines" : "Next", "Headlines", "Front"});
    AddFeedPage(page);
}

}  // namespace

// Whether the text is too long shows only when a line turns up after lastRow has been written, so
// that row's text is remembered and rewritten. The flag cut is set but never cleared here; the
// caller must start it as false. Empty text writes nothing and returns firstRow.
int64_t WrapOntoRows(TeletextPage& page, int64_t firstRow, int64_t lastRow, int colour,
                     std::string_view text, bool& cut) {
    int64_t row = firstRow;
    std::string onLastRow;
    for (const std::string& line : WrappedLines(text, 38)) {
        if (row > lastRow) {
            std::string shortened = FirstChars(onLastRow, 35);
            while (!shortened.empty() && shortened.back() == ' ') shortened.pop_back();
            // The shortened line can be shorter than the one already there, whose end would
            // otherwise stay visible.
            ClearRow(page, lastRow);
            WriteColouredText(page, lastRow, 0, colour, shortened + "...");
            cut = true;
            return lastRow + 1;
        }
        WriteColouredText(page, row, 0, colour, line);
        if (row == lastRow) onLastRow = line;
        ++row;
    }
    return row;
}

void BuildNewsPages(FeedDefinition& feed, const std::vector<NewsItem>& items,
                    const std::string& channelTitle) {
    const int64_t count =
        std::min<int64_t>(static_cast<int64_t>(items.size()), FeedSettings.stories);
    // The old pages go before the number is checked, so a feed that is refused its page is left
    // with none and a storyPages of 0.
    DropFeedPages(feed.page, feed.storyPages);
    feed.storyPages = 0;
    if (!FeedMayUsePage(feed.page)) {
        LogLine("feeds: page " + PageNumberText(static_cast<int>(feed.page)) +
                " is a page from a file already; " + feed.title + " needs another");
        return;
    }
    int64_t listed = 0;
    HeadlinesPage(feed, items, count, channelTitle, listed);
    // Runs to listed and not to count, so no story page is made without a headline pointing to it.
    for (int64_t j = 0; j < listed; ++j) StoryPage(feed, items[static_cast<size_t>(j)], j, listed);
    feed.storyPages = listed;
    SortPageStore();
}
