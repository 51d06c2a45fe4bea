// The web page editor's server side: what the browser opens and the two saves. Every save
// rewrites the page's whole .tti file (other page numbers kept in it are written back too).
#include "web/bbs/page_editor_web.h"

#include <algorithm>
#include <vector>

#include "authoring/feed_pages.h"
#include "authoring/page_templates.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/crypto.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "web/bbs/page_editor_page.h"
#include "web/http_params.h"
#include "web/page_json.h"
#include "web/site/teletext_pages.h"
#include "web/site_page.h"

namespace {

// Feeds the browser editor with page JSON and writes its changes back to .tti files. Both saves
// follow one path: check the form fields, change the record in PageStore, give all subpages of
// that page the same source file, write the file, then reload the store. The write must come
// before the reload, which would otherwise bring back the old contents. Opening a page or a
// template fills SharedPageBuffer and turns it into JSON, leaving PageStore as it was.
constexpr const char* kMadeByOrvik = "That page can't be saved: it's made by Orvik.";
// Base64 of 1,008 bytes at most: longer text can't be a page and is not decoded.
constexpr size_t kMostCellsText = 1344 + 16;

// Page numbers are read as hex digits, so page 1F0 is 0x1F0. A number that didn't parse is
// negative and fails the first test.
bool IsEditablePage(int64_t page) {
    return page >= 0x100 && page <= 0x8FF && !IsLivePage(page) && !IsFeedPage(page);
}

std::string PageFileOf(const TeletextPage& record, int64_t page) {
    if (!record.sourceFile.empty()) return record.sourceFile;
    return BoardSettings.pages_dir + "P" + PageNumberText(static_cast<int>(page)) + ".tti";
}

// The record of the subpage, made (after the last one) when there is none.
TeletextPage& SubpageToSave(int64_t page, int64_t sub) {
    // A negative sub asks for a new subpage outright; an index that isn't found leads to one as
    // well.
    if (TeletextPage* found = sub >= 0 ? FindSubpage(page, sub) : nullptr) return *found;
    const int64_t index = CountSubpages(page);
    // Copied out before PageStore grows, since adding an element may move the others and leave
    // first pointing at nothing. The new subpage shares the file and description of the first one.
    std::string file, description;
    if (const TeletextPage* first = FindSubpage(page, 0)) {
        file = first->sourceFile;
        description = first->description;
    }
    PageStore.emplace_back();
    TeletextPage& record = PageStore.back();
    ClearPage(record, page, index);
    record.cycleSeconds = 8;
    record.sourceFile = file;
    record.description = description;
    return record;
}

}  // namespace

bool IsFeedPage(int64_t page) {
    return FeedPageNumbers.count(page) > 0;
}

std::string BuildPageEditor(const WebSession& session, const std::string& pageText) {
    // Only text that parses as a page number is kept; it goes into the script as well as the input
    // field. Otherwise the field is empty and the script gets 1F0.
    const std::string number = ParsePageNumber(pageText) < 0 ? "" : pageText;
    std::vector<std::string> names;
    ListTemplates(names);
    std::string options;
    for (const std::string& name : names) options += "<option>" + EscapeForHtml(name) + "</option>";
    if (options.empty()) options = "<option value=''>(none in templates/)</option>";
    std::string html = FillTemplate(PageEditorPage) + TeletextCanvasScript + PageEditorScript();
    ReplaceAll(html, "NUMHERE", EscapeForHtml(number));
    ReplaceAll(html, "FORMHERE", session.formToken);
    ReplaceAll(html, "NUMDEFAULT", number.empty() ? "1F0" : number);
    // Last, so that no template's name is taken for a placeholder.
    ReplaceAll(html, "TPLHERE", options);
    return html;
}

std::string EditorPageJson(int64_t page, int64_t subpage) {
    if (page < 0x100 || page > 0x8FF) return "";
    if (IsLivePage(page) || IsFeedPage(page)) return "{\"live\":1}";
    const int64_t count = CountSubpages(page);
    if (count > 0 && FindSubpage(page, 0)) {
        const int64_t n =
            LoadPageForDisplay(page, std::min(subpage, count - 1), SharedPageBuffer, 100);
        return n > 0 ? PageJson(n) : "";
    }
    return "{\"page\":\"" + PageNumberText(static_cast<int>(page)) +
           "\",\"sub\":0,\"subs\":0,\"new\":1}";
}

std::string TemplatePageJson(const std::string& name, int64_t page) {
    // A number out of range is replaced by 0x100 and not refused, so a template can be opened
    // before a page is chosen.
    if (page < 0x100 || page >= 0x900) page = 0x100;
    ClearPage(SharedPageBuffer, page, 0);
    SharedPageBuffer.description.clear();
    if (!LoadTemplate(name, SharedPageBuffer)) return "";
    // Written after the template is loaded, so the header carries the requested page number
    // whatever the template holds.
    WritePageHeader(SharedPageBuffer, page, 0, 1);
    return PageJson(1);
}

std::string SaveEditedPage(const WebSession& session, const HttpConnection& http) {
    const int64_t page = ParsePageNumber(FormField(http, "page"));
    const int64_t sub = LeadingInteger(FormField(http, "sub"));
    if (!IsEditablePage(page)) return kMadeByOrvik;
    const std::string text = FormField(http, "cells");
    std::string cells;
    // The length is tested first, so an oversized text is never decoded. All refusals for bad
    // input come before SubpageToSave, which may add a record to the store.
    if (text.size() > kMostCellsText || !Base64Decode(text, cells) || cells.size() != kPageCells)
        return "The page didn't come through whole: try again.";
    TeletextPage& record = SubpageToSave(page, sub);
    // Kept as a number because the answer is built after ReloadPages, when record may no longer be
    // valid.
    const int64_t index = record.subpage;
    // Starts at the second row: the header sent by the browser is ignored. The mask keeps seven
    // bits, so 0xC1 is stored as 0x41.
    for (int i = kPageColumns; i < kPageCells; ++i)
        record.cells[i] = static_cast<char>(cells[i] & 0x7F);
    for (int k = 0; k < 4; ++k) {
        const int link = ParsePageNumber(FormField(http, "l" + std::to_string(k)));
        // An empty or unreadable link field is stored as 0.
        record.fastext[k] = link < 0 ? 0 : link;
    }
    const std::string file = PageFileOf(record, page);
    // Controls out first: a line break would end the file's DE line and start one of its own.
    const std::string desc = FirstChars(TrimSpaces(StripControlChars(FormField(http, "desc"))), 60);
    for (TeletextPage& r : PageStore) {
        if (r.page != page) continue;
        // An empty field keeps the old description, and a page that never had one is named after
        // its number. The loop covers every subpage, so they all agree when the file is written.
        if (!desc.empty()) r.description = desc;
        if (r.description.empty()) r.description = "Page " + PageNumberText(static_cast<int>(page));
        r.sourceFile = file;
    }
    if (!WriteTtiFileWhole(file)) return "It couldn't be written to " + file + ".";
    LogLine("web: " + session.handle + " saved page " + PageNumberText(static_cast<int>(page)) +
            " (" + file + ")");
    ReloadPages();
    return "ok:" + std::to_string(index);
}

std::string SetPageFontStyle(const WebSession& session, const HttpConnection& http) {
    const int64_t page = ParsePageNumber(FormField(http, "page"));
    const int64_t sub = LeadingInteger(FormField(http, "sub"));
    const int64_t row = LeadingInteger(FormField(http, "row"));
    const int64_t col = LeadingInteger(FormField(http, "col"));
    const int64_t style = LeadingInteger(FormField(http, "style"));
    const int64_t rows = LeadingInteger(FormField(http, "rows"));
    if (page >= 0 && !IsEditablePage(page)) return kMadeByOrvik;
    // Unlike a save, this never makes a subpage: a bad page number, a negative sub or an unknown
    // index all lead to the same request to save first.
    TeletextPage* record = page < 0 || sub < 0 ? nullptr : FindSubpage(page, sub);
    if (!record) return "Save the page first.";
    if (row < 1 || row > 24 || col < 0 || col > 39) return "Click a cell first.";
    // The style takes the low three bits and the extra rows the three bits from bit 4: style 5
    // with 2 more rows is 5 + 32 = 37. The value is used only when a style is set, not when it is
    // taken away.
    const int data = static_cast<int>((style & 7) | ((rows & 7) << 4));
    const bool fits =
        style != 0
            ? SetEnhancementAt(*record, static_cast<int>(row), static_cast<int>(col), 46, data)
            : SetEnhancementAt(*record, static_cast<int>(row), static_cast<int>(col), 68, 0);
    if (!fits) return "The page has no room for more enhancements.";
    record->level25 = 1;
    const std::string file = PageFileOf(*record, page);
    for (TeletextPage& r : PageStore)
        if (r.page == page) r.sourceFile = file;
    if (!WriteTtiFileWhole(file)) return "It couldn't be written.";
    LogLine("web: " + session.handle + " set a font style on page " +
            PageNumberText(static_cast<int>(page)));
    ReloadPages();
    return "ok:" + std::to_string(sub);
}
