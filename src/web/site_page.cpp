// The page skeleton, templates, ANSI to HTML and the thread tree of the web side.
#include "web/site_page.h"

#include <algorithm>

#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "terminal/charset.h"

// Sent inline in the head of each page that SitePageHead starts, so a change here shows on the
// next page load without any cached style sheet in the way. The class names are shared with markup
// built elsewhere, such as the "bad" message of the setup form. At 640 pixels or less, elements of
// class "hide" disappear and the grid falls to one column.
const char* const SiteStyleSheet =
    "<style>"
    "@font-face{font-family:'Orvik Mosaic';src:url(/font/orvik-mosaic.ttf) format('truetype')}"
    "html{color-scheme:dark}"
    "body{background:#000;color:#ddd;font:16px/1.5 sans-serif;margin:0}"
    "header{background:#0000c0;color:#ff0;font:bold 22px monospace}"
    "header>div{max-width:980px;margin:0 auto;padding:10px 20px;display:flex;flex-wrap:wrap;"
    "align-items:center;gap:18px}"
    "header nav a{color:#0ff;font-size:15px;text-decoration:none;margin-right:18px}"
    "main{display:block;max-width:980px;margin:0 auto;padding:20px}"
    "a{color:#0ff}"
    "h2{color:#ff0;font-family:monospace;border-bottom:2px solid #0000c0}"
    ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(280px,1fr));gap:18px}"
    ".card{background:#111;border:1px solid #333;padding:14px}"
    "code{color:#5f5;background:#222}"
    "table{width:100%;border-collapse:collapse}"
    "td,th{text-align:left;padding:3px 6px;border-bottom:1px solid #222}"
    "footer{font-size:small;color:#888;text-align:center;padding:20px}"
    ".dim{color:#888}.new{color:#ff0}.ok{color:#5f5}.bad{color:#f55}"
    ".n{text-align:right;white-space:nowrap}"
    ".bbsnav{display:flex;flex-wrap:wrap;gap:12px}.bbsnav .me{margin-left:auto;color:#888}"
    ".btn,.compose button,.narrow button{background:#0000c0;color:#fff;border:0;padding:4px 12px}"
    "pre.msg{white-space:pre-wrap;font:15px monospace;background:#111;border-left:3px solid "
    "#0000c0;padding:8px;overflow-wrap:anywhere}"
    ".react button{border-radius:18px;background:#222;color:#ddd;border:1px solid #444}"
    ".react button.mine{color:#ff0;background:#440}"
    ".compose input,.compose textarea,.compose select,select{background:#111;color:#ddd;"
    "border:1px solid #444}"
    ".compose textarea{width:100%;font-family:monospace}.compose .subject{max-width:420px;"
    "width:100%}"
    "ul.thread{list-style:none;padding-left:0}"
    "form.inline{display:inline}button.small{background:#333;color:#ddd;border:0;"
    "font-size:12px}"
    "mark{color:#ff0;background:#430}"
    ".badge{border-radius:9px;padding:0 8px;background:#333;font-size:12px}"
    "svg.chart text{fill:#888;font:12px monospace}"
    "@media (max-width:640px){body{font-size:15px}header{font-size:18px}"
    "header>div{padding:6px 10px;gap:8px}header nav a{font-size:13px;margin-right:10px}"
    "main{padding:10px}.hide{display:none}td,th{padding:2px 3px}"
    ".grid{grid-template-columns:1fr}}"
    "</style>";

// The setup form also puts the result inside single-quoted attributes, so the escaping it relies
// on has to cover quotes and not just angle brackets.
std::string EscapeForHtml(std::string_view text) {
    return HtmlEscape(text);
}

// Leaves the body open for the caller's content, which SitePageFoot must follow to close it. The
// title is escaped here, so pass plain text.
std::string SitePageHead(std::string_view title) {
    return "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><meta name=viewport "
           "content='width=device-width,initial-scale=1'><title>" +
           EscapeForHtml(title) + "</title>" + SiteStyleSheet + "</head><body><header><div>" +
           EscapeForHtml(BoardSettings.name) +
           "<nav><a href=/>Home</a><a href=/bbs>Messages</a><a href=/teletext>Teletext</a><a "
           "href=/files>Files</a><a href=/term>Terminal</a></nav></div></header>";
}

std::string SitePageFoot() {
    return std::string("<footer>Orvik ") + kSoftwareVersion + "</footer></body></html>";
}

namespace {

// In ANSI colour order, the eight normal colours and then their bright forms, so bright is an
// offset of 8: code 31 is entry 1, "#a00", and with bold entry 9, "#f55". Backgrounds use only the
// first eight.
constexpr const char* kPalette[16] = {"#000", "#a00", "#0a0", "#a50", "#00a", "#a0a",
                                      "#0aa", "#aaa", "#555", "#f55", "#5f5", "#ff5",
                                      "#55f", "#f5f", "#5ff", "#fff"};
constexpr int64_t kAnsiWidth = 80;

}  // namespace

// Works on a copy and knows only the keys listed here; other text in double braces stays as it is.
// The four settings that are free text are escaped for HTML, so their placeholders belong in
// markup, not in script strings.
std::string FillTemplate(std::string_view templ) {
    const auto& s = BoardSettings;
    std::string out(templ);
    const std::pair<const char*, std::string> fills[] = {
        {"{{NAME}}", EscapeForHtml(s.name)},
        {"{{SYSOP}}", EscapeForHtml(s.sysop)},
        {"{{LOCATION}}", EscapeForHtml(s.location)},
        {"{{HOST}}", EscapeForHtml(s.hostname)},
        {"{{TELNET}}", std::to_string(s.telnet_port)},
        {"{{VIEWDATA}}", std::to_string(s.viewdata_port)},
        {"{{MINITEL}}", std::to_string(s.minitel_port)},
        {"{{SSH}}", std::to_string(s.ssh_port)},
        {"{{GOPHER}}", std::to_string(s.gopher_port)},
        {"{{NNTP}}", std::to_string(s.nntp_port)},
        {"{{POP3}}", std::to_string(s.pop3_port)},
        {"{{SMTP}}", std::to_string(s.smtp_port)},
        {"{{IRC}}", std::to_string(s.irc_port)},
        {"{{VERSION}}", kSoftwareVersion},
        {"{{START}}", PageNumberText(s.start_page)},
    };
    for (const auto& [key, value] : fills) ReplaceAll(out, key, value);
    return out;
}

// Draws the bytes as a stream of cells, not on a screen: colours, cursor-right and line ends have
// an effect, and other control sequences are skipped whole. The line breaks are bare newlines, so
// the result needs an element that keeps white space, such as pre.
std::string AnsiToHtml(const uint8_t* bytes, size_t length) {
    std::string out, open;
    // The colours in force for the next character, starting as light grey on black; bright is 0 or
    // 8 and is added to fg as a palette offset.
    int fg = 7, bg = 0, bright = 0;
    int64_t column = 0;
    auto newLine = [&] {
        out += '\n';
        column = 0;
    };
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        // Byte 26 is the DOS end-of-file mark; what follows it, such as a SAUCE record, is not
        // part of the picture.
        if (b == 26) break;
        if (b == 27 && i + 1 < length && bytes[i + 1] == '[') {
            // A sequence runs up to its final byte, which lies between 64 and 126; j stops there.
            size_t j = i + 2;
            while (j < length && (bytes[j] < 64 || bytes[j] > 126)) ++j;
            // A sequence cut off by the end of the data is dropped; the open span is still closed
            // after the loop.
            if (j >= length) break;
            const std::string_view params(reinterpret_cast<const char*>(bytes) + i + 2, j - i - 2);
            if (bytes[j] == 'm') {
                size_t start = 0;
                for (;;) {
                    const size_t semi = params.find(';', start);
                    // For the last parameter semi is npos and the length is huge, which substr
                    // cuts to the rest. With "1;31" the first pass sets bright to 8 and the second
                    // fg to 1, giving "#f55".
                    const int64_t n = LeadingInteger(params.substr(start, semi - start));
                    if (n == 0) {
                        fg = 7;
                        bg = 0;
                        bright = 0;
                    } else if (n == 1) {
                        bright = 8;
                    } else if (n == 22) {
                        bright = 0;
                    } else if (n >= 30 && n <= 37) {
                        fg = static_cast<int>(n - 30);
                    } else if (n >= 40 && n <= 47) {
                        bg = static_cast<int>(n - 40);
                    }
                    if (semi == std::string_view::npos) break;
                    start = semi + 1;
                }
            } else if (bytes[j] == 'C') {
                // Bounded by the rest of the line.
                const int64_t n =
                    std::min(std::max<int64_t>(1, LeadingInteger(params)), kAnsiWidth - column);
                // At column 78 a move of 5 becomes 2 spaces and then a new line. The column is
                // below 80 whenever a byte is read, so the bound leaves at least one space, and a
                // huge count can't swell the output.
                out.append(static_cast<size_t>(n), ' ');
                column += n;
                if (column >= kAnsiWidth) newLine();
            }
            // Leaves i on the final byte, which the loop's own step then passes.
            i = j;
            continue;
        }
        if (b == 13) continue;
        if (b == 10) {
            newLine();
            continue;
        }
        const std::string span = std::string("<span style='color:") + kPalette[bright + fg] +
                                 ";background:" + kPalette[bg] + "'>";
        // A new span starts only when a character is drawn in other colours than the last one, so
        // neighbours share a span and colour codes with nothing between them add no markup.
        if (span != open) {
            if (!open.empty()) out += "</span>";
            out += span;
            open = span;
        }
        const char32_t c = Cp437ToUnicode(b);
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            AppendUtf8(out, c);
        }
        // Wraps as soon as the 80th cell is filled, which keeps the column within 0 to 79 for the
        // next byte.
        if (++column >= kAnsiWidth) newLine();
    }
    if (!open.empty()) out += "</span>";
    return out;
}

// The depth shows only as a left margin, 18 pixels a level (depth 2 gives 36px), so the items form
// one flat list and each is complete in itself.
std::string ThreadTreeItem(int64_t id, std::string_view subject, std::string_view author,
                           int64_t posted, int64_t depth, bool isCurrent) {
    std::string out = "<li style='margin-left:" + std::to_string(depth * 18) + "px'>";
    if (isCurrent) out += "<b>";
    out += "<a href=/msg/" + std::to_string(id) + ">" + EscapeForHtml(subject) + "</a> &middot; " +
           EscapeForHtml(author) + " &middot; <span style='color:#888'>" + TimeAgoText(posted) +
           "</span>";
    if (isCurrent) out += "</b>";
    return out + "</li>";
}

// Writes the replies below parentId depth first, siblings in the order of the rows; the parent
// itself is not written, and neither is a row whose chain of parents doesn't lead to it. With
// parentId 0 and rows 1 (to 0), 2 (to 1), 3 (to 1) and 4 (to 2), the order is 1, 2, 4, 3. A reply
// must have a higher id than its parent: ids then rise along each branch, so damaged links can't
// make an endless loop.
void AppendThreadTree(const std::vector<ThreadRow>& rows, int64_t parentId, int64_t depth,
                      int64_t currentId, std::string& output) {
    // Each frame: the parent, its depth and where its walk over the rows goes on.
    struct Frame {
        int64_t parent, depth;
        size_t next;
    };
    // A stack of its own in place of recursion, so a very long chain of replies can't exhaust the
    // call stack.
    std::vector<Frame> stack{{parentId, depth, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        size_t i = top.next;
        while (i < rows.size() && !(rows[i].replyto == top.parent && rows[i].id > top.parent)) ++i;
        if (i >= rows.size()) {
            stack.pop_back();
            continue;
        }
        // Stored before the push below, which may move the frames and leave top dangling; the walk
        // resumes here once the replies to this row are done.
        top.next = i + 1;
        const ThreadRow& r = rows[i];
        output +=
            ThreadTreeItem(r.id, r.subject, r.fromname, r.posted, top.depth, r.id == currentId);
        // The new frame searches from row 0, so replies are found even where they stand before
        // their parent in the list.
        stack.push_back({r.id, top.depth + 1, 0});
    }
}
