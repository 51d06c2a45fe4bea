// The three searches and the search screens.
#include "messages/search.h"

#include <filesystem>
#include <system_error>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/file_areas.h"
#include "messages/message_base.h"
#include "messages/rights.h"
#include "messages/safe_text.h"
#include "teletext/charsets.h"
#include "teletext/page.h"
#include "teletext/page_store.h"
#include "terminal/output.h"
#include "terminal/pager.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Runs one typed search over messages, files and teletext pages, then lets the caller open a
// message hit by its number. HandleSearchInput calls the three searches in turn; each clears its
// output list, fills it up to a limit and returns how many hits it gathered. File and page hits
// travel as one string that the screen splits at the first "|". The message ids go into the node's
// "searchIds" in the order printed, and ShowSearchResults and HandleSearchResultsInput rely on
// that order to turn a number into a place in the reader.
constexpr int64_t kTerminalMessageHits = 40;
constexpr int64_t kTerminalFileHits = 15;
constexpr int64_t kTerminalPageHits = 15;

// Folds whole code points, not bytes, so a letter of several bytes is handled as one. Both sides
// of a comparison must pass through here, or capitals in one would hide a match.
std::string LowerText(std::string_view text) {
    std::u32string t = DecodeUtf8(text);
    for (char32_t& c : t) c = LowerCodePoint(c);
    return ToUtf8(t);
}

// The non-empty pieces of the text between spaces.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop also runs with start at the very end, where it adds nothing. "a  b" gives "a" and
    // "b": the second space makes an empty piece, which the length test below skips.
    while (start <= text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        if (space > start) out.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

// A plain substring test, so "cat" is found in "concatenate". The caller lower-cases both sides
// first, and an empty list of pieces matches every text.
bool HoldsEveryPiece(const std::string& lowerText, const std::vector<std::string>& lowerPieces) {
    for (const auto& p : lowerPieces)
        if (lowerText.find(p) == std::string::npos) return false;
    return true;
}

// A FILES.BBS name that leaves the area's folder is never one of its files.
bool IsPlainFileName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::vector<std::string> SplitIds(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The test for empty text matters: without it "" would give one empty id, and the results
    // screen would count a hit that isn't there. "12,7,30" gives three.
    while (!text.empty() && start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}
}  // namespace

// Worked example: foo "red car" b-r becomes "foo"* "red car" "br"*. The dash is dropped without
// ending the word, so b and r join.
std::string SearchMatchQuery(const std::string& words) {
    const std::u32string t = DecodeUtf8(TrimSpaces(words));
    std::string out;
    std::u32string word;
    bool quoted = false;
    const auto close = [&] {
        if (!word.empty()) {
            // A space can only be in the word if it was typed inside quotes, so it alone tells a
            // phrase from a single word.
            const bool phrase = word.find(U' ') != std::u32string::npos;
            out += "\"" + ToUtf8(word) + (phrase ? "\" " : "\"* ");
        }
        word.clear();
    };
    for (char32_t c : t) {
        if (c == U'"') {
            // The quote character only flips the mode and never enters the word, so typed text
            // can't end the quoted term early. A quote left open runs to the end of the line as
            // one phrase.
            quoted = !quoted;
        } else if (c == U' ' && !quoted) {
            close();
        } else if (std::u32string_view(U"()*:^-+").find(c) == std::u32string_view::npos) {
            word += c;
        }
    }
    // The last word has no space after it, so it is written out here.
    close();
    // Trimming takes off the space each term leaves behind. Input made only of dropped characters,
    // such as "--", comes out empty, which SearchMessages must test for.
    return TrimSpaces(out);
}

std::string CleanSearchSnippet(std::string_view snip) {
    std::string out, piece;
    auto close = [&] {
        // SafeTerminalText keeps LF and TAB, so they are turned into spaces first; otherwise a
        // snippet could break its line on the screen.
        for (char& c : piece)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        out += SafeTerminalText(piece);
        piece.clear();
    };
    for (char c : snip) {
        if (c == '\x01' || c == '\x02') {
            // Each piece is cleaned alone: a mark inside an escape sequence ends it there.
            close();
            // The mark is added past the cleaner, which would drop it as a control character.
            out += c;
        } else {
            piece += c;
        }
    }
    close();
    return out;
}

std::string FormatSearchSnippet(const std::string& text, int64_t maxChars) {
    // The cut comes after cleaning and before the colour codes are added, so dropped escapes and
    // the "|14" and "|07" codes don't use up the width.
    const std::string clean = FirstChars(CleanSearchSnippet(text), maxChars);
    std::string out, piece;
    auto close = [&] {
        out += WrittenText(piece);
        piece.clear();
    };
    for (char c : clean) {
        // A stored bar must not start a colour code: "|12" in a message shows as a broken bar and
        // 12.
        if (c == '|') {
            piece += "\u00a6";
        } else if (c == '\x01' || c == '\x02') {
            // The text so far goes through WrittenText before the colour code is added, so the
            // code itself stays outside that step and still works.
            close();
            out += c == '\x01' ? "|14" : "|07";
        } else {
            piece += c;
        }
    }
    close();
    return out;
}

int64_t SearchMessages(const std::string& words, int64_t level, std::vector<SearchHitRow>& out,
                       int64_t limit, int64_t userId) {
    out.clear();
    const std::string w = TrimSpaces(words);
    if (w.empty()) return 0;
    std::vector<SqlRow> rows;
    // Both branches select the same six columns in the same order, because the loop at the end
    // reads them by position, and both limit the rows with AreaReadClause.
    if (FtsAvailable) {
        const std::string match = SearchMatchQuery(w);
        if (match.empty()) return 0;  // FTS5 refuses an empty MATCH text
        // The weights go in as the query's rank function, so the index hands the rows over
        // best first and stops at the limit; ordering by bm25() instead sorts every match, and
        // makes a snippet for each, before the limit applies.
        rows = QueryRows(
            "SELECT m.id, m.area, m.subject, m.fromname, m.posted, "
            "snippet(msgsearch, 1, char(1), char(2), '...', 10) FROM msgsearch "
            "JOIN messages m ON m.id = msgsearch.rowid JOIN areas a ON a.id = m.area "
            "WHERE msgsearch MATCH :q AND rank MATCH 'bm25(4.0, 1.0, 2.0)' AND " +
                AreaReadClause(level, userId, "a") + " ORDER BY rank LIMIT :limit",
            {{":q", match}, {":limit", limit}});
    } else {
        // Without the index each word must be in the subject, the body or the sender's name, but
        // different words may be in different fields. The snippet is the first 80 characters of
        // the body and carries no match marks.
        std::string sql =
            "SELECT m.id, m.area, m.subject, m.fromname, m.posted, substr(m.body, 1, 80) FROM "
            "messages m JOIN areas a ON a.id = m.area WHERE " +
            AreaReadClause(level, userId, "a");
        SqlParams params;
        int i = 0;
        for (const auto& piece : Pieces(w)) {
            // Only the parameter's name goes into the SQL; the typed word is bound. "red car" adds
            // one condition on :w0 and one on :w1, bound to "%red%" and "%car%".
            const std::string name = ":w" + std::to_string(i++);
            sql += " AND (m.subject LIKE " + name + " OR m.body LIKE " + name +
                   " OR m.fromname LIKE " + name + ")";
            params.push_back({name, "%" + piece + "%"});
        }
        sql += " ORDER BY m.id DESC LIMIT :limit";
        params.push_back({":limit", limit});
        rows = QueryRows(sql, params);
    }
    for (const auto& r : rows)
        out.push_back({r.Int(0), r.Int(1), r.Text(2), r.Text(3), r.Int(4), r.Text(5)});
    // This counts the rows gathered, so a result equal to the limit can mean there are more
    // matches.
    return static_cast<int64_t>(out.size());
}

// Reads the FILES.BBS of each area ListFileAreas gives for this caller. Blank words leave no
// pieces, so every listed file would match; HandleSearchInput turns blank input away before it
// gets here.
int64_t SearchFiles(const std::string& words, int64_t level, int64_t userId,
                    std::vector<std::string>& out, int64_t limit) {
    out.clear();
    std::vector<std::string> pieces = Pieces(TrimSpaces(words));
    for (auto& p : pieces) p = LowerText(p);
    std::vector<std::string> areas;
    ListFileAreas(areas, level, userId);
    for (const auto& area : areas) {
        const std::string folder = BoardSettings.files_dir + area + "/";
        std::vector<std::string> lines;
        if (ReadTextLines(folder + "FILES.BBS", lines) <= 0) continue;
        for (const auto& line : lines) {
            const std::string t = TrimSpaces(line);
            if (t.empty() || t[0] == ';') continue;
            const size_t space = t.find(' ');
            // The name runs to the first space. With no space, substr takes the whole line and the
            // description below is left empty.
            const std::string name = t.substr(0, space);
            if (!IsPlainFileName(name)) continue;
            std::error_code ec;
            // A listed name counts only while the file is really there. The form with an error
            // code reports a failure as "not a file" instead of throwing.
            if (!std::filesystem::is_regular_file(folder + name, ec)) continue;
            // The whole line is tested, so one word may match the name and another the
            // description.
            if (!HoldsEveryPiece(LowerText(line), pieces)) continue;
            // In an area "games", the line "MAZE.ZIP  A small maze" becomes "games/MAZE.ZIP|A
            // small maze".
            out.push_back(area + "/" + name + "|" +
                          (space == std::string::npos ? "" : TrimSpaces(t.substr(space + 1))));
            if (static_cast<int64_t>(out.size()) >= limit) return limit;
        }
    }
    return static_cast<int64_t>(out.size());
}

int64_t SearchPages(const std::string& words, int64_t level, std::vector<std::string>& out,
                    int64_t limit) {
    out.clear();
    std::vector<std::string> pieces = Pieces(TrimSpaces(words));
    for (auto& p : pieces) p = LowerText(p);
    std::vector<int64_t> numbers;
    VisiblePageNumbers(numbers, level, false);
    // This is a reference to the shared buffer, not a copy: each load replaces whatever page it
    // held before the search.
    TeletextPage& page = SharedPageBuffer;
    for (int64_t number : numbers) {
        if (LoadPageForDisplay(number, 0, page, level) < 1) continue;
        std::vector<std::string> shown, lower;
        std::string text;
        // Row 0 is left out of the search, so words found only there don't match.
        for (int64_t r = 1; r <= 23; ++r) {
            std::u32string row;
            for (int64_t c = 0; c < 40; ++c) {
                const int code = GetCell(page, r, c);
                // Codes below 32 become spaces, which keeps each row at 40 columns and stops the
                // words on either side from running together.
                row += code < 32 ? U' ' : NationalCharToUnicode(code, 0);
            }
            shown.push_back(ToUtf8(row));
            lower.push_back(LowerText(shown.back()));
            // The space between rows stops a word from matching across a row's end. The words
            // themselves may be on different rows.
            text += " " + lower.back();
        }
        if (!HoldsEveryPiece(text, pieces)) continue;
        std::string snippet;
        // The snippet is the first row holding the first word; the other words need not be in it.
        // With no pieces the loop is skipped, as pieces[0] would not exist.
        for (size_t r = 0; r < lower.size() && !pieces.empty(); ++r) {
            if (lower[r].find(pieces[0]) == std::string::npos) continue;
            for (size_t i = 0; i < shown[r].size(); ++i) {
                snippet += shown[r][i];
                if (shown[r][i] == ' ' && i + 1 < shown[r].size() && shown[r][i + 1] == ' ') ++i;
            }
            snippet = TrimSpaces(snippet);
            break;
        }
        out.push_back(PageNumberText(static_cast<int>(number)) + "|" + snippet);
        if (static_cast<int64_t>(out.size()) >= limit) break;
    }
    return static_cast<int64_t>(out.size());
}

void ShowSearch(Node& node) {
    ShowTitleBar(node, "Search");
    PrintLine(node, "|07Words to find in the messages, the files and the teletext pages.");
    PrintLine(node,
              "|08(Every word must be there; \"in quotes\" for a phrase; a word finds those it "
              "starts.)");
    SendNewLine(node);
    AskLine(node, "|07Find: |15", kStateSearchWords, 60, Var(node, "lastSearch"));
}

void HandleSearchInput(Node& node, const std::string& line) {
    const std::string w = TrimSpaces(line);
    // Escape is tested on the line as it came, and it leaves like a blank line, before any search
    // is counted.
    if (w.empty() || line == "\x1b") {
        GoToState(node, kStateMainMenu);
        return;
    }
    node.vars["lastSearch"] = w;
    AddToStat("searches", 1);
    if (node.userId != 0) AddUserStat(node.userId, "search", 1);
    node.pagerLines.clear();

    std::vector<SearchHitRow> hits;
    const int64_t n = SearchMessages(w, node.level, hits, kTerminalMessageHits, node.userId);
    AddPagerLine(node, "|11Messages: |15" + std::to_string(n) +
                           (FtsAvailable && n > 1 ? "|08 (the best first)" : ""));
    std::string ids;
    for (size_t i = 0; i < hits.size(); ++i) {
        const auto& h = hits[i];
        AddPagerLine(node, "|15" + RightAligned(std::to_string(i + 1), 3) + " |14" +
                               SafeWrittenText(LeftAligned(h.subject, 34)) + " |07" +
                               SafeWrittenText(LeftAligned(h.fromname, 16)) + " |08" +
                               SafeWrittenText(LeftAligned(AreaName(h.area), 18)));
        AddPagerLine(node, "     |07" + FormatSearchSnippet(h.snip, node.cols - 8));
        ids += (i ? "," : "") + std::to_string(h.id);
    }
    // Stored even when empty, so a number typed after a search without message hits can't open one
    // from the search before.
    node.vars["searchIds"] = ids;

    std::vector<std::string> files;
    if (SearchFiles(w, node.level, node.userId, files, kTerminalFileHits) > 0) {
        AddPagerLine(node, "");
        AddPagerLine(node, "|11Files: |15" + std::to_string(files.size()));
        for (const auto& f : files) {
            const size_t bar = f.find('|');
            AddPagerLine(node, "    |14" + SafeWrittenText(LeftAligned(f.substr(0, bar), 30)) +
                                   " |07" +
                                   SafeWrittenText(FirstChars(f.substr(bar + 1), node.cols - 37)));
        }
    }
    std::vector<std::string> pages;
    if (SearchPages(w, node.level, pages, kTerminalPageHits) > 0) {
        AddPagerLine(node, "");
        AddPagerLine(node, "|11Teletext pages: |15" + std::to_string(pages.size()));
        for (const auto& p : pages) {
            const size_t bar = p.find('|');
            AddPagerLine(node, "    |14" + p.substr(0, bar) + "  |07" +
                                   SafeWrittenText(FirstChars(p.substr(bar + 1), node.cols - 12)));
        }
    }
    OpenPager(node, "Search: " + w, kStateSearch);
}

// The prompt depends on message hits alone, since only those can be opened by number. With none,
// even if files or pages were found, what is typed goes to kStateSearchWords as a new search.
void ShowSearchResults(Node& node) {
    if (!Var(node, "searchIds").empty())
        AskLine(node, "|07Number to read, |15S|07 search again, Enter back: |15", kStateSearch, 4,
                "");
    else
        AskLine(node, "|07Search again (Enter to go back): |15", kStateSearchWords, 60, "");
}

void HandleSearchResultsInput(Node& node, const std::string& line) {
    const std::string t = UpperAscii(TrimSpaces(line));
    if (t == "S") {
        GoToState(node, kStateSearchStart);
        return;
    }
    const std::vector<std::string> ids = SplitIds(Var(node, "searchIds"));
    const int64_t n = LeadingInteger(t);
    // Typing 3 with "12,7,30" stored hands the reader the same list, count "3" and pos "2", as pos
    // counts from 0. Enter, or a number outside the list, falls through to the main menu.
    if (n >= 1 && n <= static_cast<int64_t>(ids.size())) {
        node.vars["ids"] = Var(node, "searchIds");
        node.vars["count"] = std::to_string(ids.size());
        node.vars["pos"] = std::to_string(n - 1);
        node.vars["readRet"] = std::to_string(kStateSearch);
        GoToState(node, kStateReader);
        return;
    }
    GoToState(node, kStateMainMenu);
}
