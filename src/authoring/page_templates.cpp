// Listing and loading page templates. Loading reads the template through the .tti reader into
// the page store as scratch space and takes its records out again before it returns.
#include "authoring/page_templates.h"

#include <algorithm>
#include <cstdio>

#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

// Lists the template files and copies one of them into a page, filling its placeholders on the
// way. LoadTemplate notes the size of PageStore, lets ReadTtiFile append to it, copies from the
// first new record and cuts the store back to the noted size, also when the read fails. This works
// only while new records go on the end and nothing else changes the store in between. The folder
// name keeps its final slash because file names are joined straight onto it.
constexpr const char* kTemplateFolder = "templates/";

// The search goes on after the inserted text, so a replacement that contains the placeholder is
// not expanded again. from must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Slashes go before "..", so that "./.", which turns into ".." once its slash is gone, is caught
// as well.
std::string CleanName(std::string name) {
    for (const char* cut : {"/", "\\", ".."}) ReplaceAll(name, cut, "");
    return name;
}

}  // namespace

void ListTemplates(std::vector<std::string>& names) {
    names.clear();
    for (const std::string& entry : ListFolder(kTemplateFolder, "*.tti")) {
        // A folder can match the pattern too, and LoadTemplate would refuse it.
        if (IsFolder(kTemplateFolder + entry)) continue;
        names.push_back(entry.substr(0, entry.size() - 4));
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return LowerAscii(a) < LowerAscii(b);
    });
}

bool LoadTemplate(const std::string& name, TeletextPage& page) {
    const std::string path = kTemplateFolder + CleanName(name) + ".tti";
    if (!PathExists(path) || IsFolder(path) || FileSize(path) <= 0) return false;
    const size_t before = PageStore.size();
    if (ReadTtiFile(path) <= 0 || PageStore.size() <= before) {
        PageStore.resize(before);
        return false;
    }
    // Only the file's first record is used. This refers into the store, so everything must be
    // copied from it before the resize at the end.
    const TeletextPage& tpl = PageStore[before];
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    char date[16], clock[8];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.day, t.month, t.year);
    std::snprintf(clock, sizeof clock, "%02d:%02d", t.hour, t.minute);
    const std::pair<std::string, std::string> places[] = {
        {"{DATE}", date},
        {"{DAY}", kDays[t.weekday % 7]},
        {"{TIME}", clock},
        {"{PAGE}", PageNumberText(static_cast<int>(page.page))},
        {"{BBS}", BoardSettings.name},
        {"{SYSOP}", BoardSettings.sysop},
    };
    // Row 0 is left alone. A row is filled in as a whole string, so a value of another length
    // shifts what follows: {TIME} is six characters and 12:30 five, moving the rest one column
    // left. The row is then cut or padded with spaces to the page's width.
    for (int row = 1; row < kPageRows; ++row) {
        std::string text;
        for (int c = 0; c < kPageColumns; ++c) text += static_cast<char>(GetCell(tpl, row, c));
        for (const auto& [from, to] : places) ReplaceAll(text, from, to);
        for (int c = 0; c < kPageColumns; ++c)
            SetCell(page, row, c, c < static_cast<int>(text.size()) ? text[c] & 0x7F : 32);
    }
    page.fastext = tpl.fastext;
    // A description someone typed is kept; only an empty one or one starting with "Page " gives
    // way to the template's.
    if (!tpl.description.empty() &&
        (page.description.empty() || page.description.rfind("Page ", 0) == 0))
        page.description = tpl.description;
    CopyPageAttributes(tpl, page);
    PageStore.resize(before);
    return true;
}
