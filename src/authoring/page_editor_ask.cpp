// The page editor's questions and their answers, saving the buffer into the page store and its
// .tti file, deleting a subpage, and leaving.
#include "authoring/drcs_editor.h"
#include "authoring/editor_import.h"
#include "authoring/page_editor.h"
#include "authoring/page_editor_screen.h"
#include "authoring/page_level25.h"
#include "authoring/page_templates.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Takes the answers to the editor's questions and carries out what they decide. AskEditorQuestion
// notes the question's name in peAsk and starts the prompt; PageEditorPromptInput puts the node
// back in the key state and acts by that name, mostly by changing the buffer and marking it
// edited. SaveEditedPage copies the buffer to the store before writing the file, as the file is
// written from the store's records. Yes and no answers are judged by their first letter in either
// case, so " yes" counts as Y and an empty answer as neither.
std::string FirstLetter(const std::string& answer) {
    return UpperAscii(TrimSpaces(answer).substr(0, 1));
}

void LeaveEditor(Node& node) {
    SetCursorVisible(node, true);
    GoToState(node, kStateSysopMenu);
}

// DeleteSubpage asks this after erasing its record, so the deleted subpage no longer counts.
bool AnyRecordIn(const std::string& file) {
    for (const TeletextPage& rec : PageStore)
        if (rec.sourceFile == file) return true;
    return false;
}

// Any answer but Y just redraws. For a subpage that was never saved no record is found, so the
// store and the file stay untouched and only the buffer is replaced.
void DeleteSubpage(Node& node, const std::string& answer) {
    TeletextPage& buf = PageEditBuffer(node);
    if (FirstLetter(answer) != "Y") return RedrawPageEditor(node);
    // Kept as copies, because OpenPageEditor clears the buffer at the end and the numbers are
    // still needed for it.
    const int64_t number = buf.page, i = buf.subpage;
    bool removed = false;
    for (size_t k = 0; k < PageStore.size(); ++k) {
        if (PageStore[k].page != number || PageStore[k].subpage != i) continue;
        PageStore.erase(PageStore.begin() + static_cast<long>(k));
        removed = true;
        break;
    }
    if (removed) {
        // Closes the gap: with subpages 0, 1 and 2, deleting 1 turns 2 into 1. Elsewhere the count
        // is used as the next free number, which holds only while the numbering has no holes.
        for (TeletextPage& rec : PageStore)
            if (rec.page == number && rec.subpage > i) --rec.subpage;
        // The file may hold other pages too: it is rewritten with all it still holds and
        // deleted only when nothing is left in it.
        const std::string& file = buf.sourceFile;
        if (!file.empty()) {
            if (AnyRecordIn(file))
                WriteTtiFileWhole(file);
            else
                DeleteFile(file);
        }
        LogLine("node " + std::to_string(node.number) + ": " + node.handle + " deleted page " +
                PageNumberText(static_cast<int>(number)) + " subpage " + std::to_string(i + 1));
        ReloadPages();
    }
    // Shows the subpage before the deleted one, or subpage 0. If the page has none left, this
    // opens it as a new blank page.
    OpenPageEditor(node, number, i > 0 ? i - 1 : 0);
}

// N leaves without saving. Anything other than Y or N, an empty answer included, keeps the editor
// open with its changes.
void AnswerQuit(Node& node, const std::string& answer) {
    const std::string k = FirstLetter(answer);
    if (k == "N") return LeaveEditor(node);
    if (k != "Y") return RedrawPageEditor(node);
    // A failed save keeps the editor open, so the work is not thrown away.
    if (SaveEditedPage(node)) return LeaveEditor(node);
    RedrawPageEditor(node);
    ShowEditorMessage(node, kSaveFailedText);
}

// Fills the five links in the order FastextInitial lists them. A word that is no page number sets
// its link to 0, so a link can be removed by typing something else in its place.
void SetFastext(TeletextPage& page, const std::string& answer) {
    const std::string text = TrimSpaces(answer);
    size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        std::string word;
        if (at <= text.size()) {
            const size_t space = text.find(' ', at);
            word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
            // One past the end marks the text as used up; without it the next substr would start
            // out of range. For "200 201", at goes 0, 4, 8, and 8 is beyond the length of 7, so
            // the other three words stay empty.
            at = space == std::string::npos ? text.size() + 1 : space + 1;
        }
        const int p = ParsePageNumber(word);
        page.fastext[i] = p < 0 ? 0 : p;
    }
}

}  // namespace

void ShowEditorMessage(Node& node, const std::string& text) {
    MoveCursor(node, 43, 23);
    RenderPipeText(node, text);
    ClearToEndOfLine(node);
}

void AskEditorQuestion(Node& node, const std::string& name, const std::string& prompt,
                       int64_t maximum, const std::string& initial) {
    // Must be set before the prompt starts, as it is all that tells PageEditorPromptInput which
    // question the line answers.
    node.vars["peAsk"] = name;
    for (int64_t row : {23, 24}) {
        MoveCursor(node, 43, row);
        ClearToEndOfLine(node);
    }
    MoveCursor(node, 43, 23);
    AskLine(node, prompt, kStatePageEditPrompt, maximum, initial);
}

void PageEditorPromptInput(Node& node, const std::string& line) {
    // Done before anything else, so every way out below returns to key input; a branch that asks a
    // further question changes the state again through AskLine.
    node.state = kStatePageEditor;
    node.step = kStepKey;
    if (line == "\x1b") return RedrawPageEditor(node);
    TeletextPage& buf = PageEditBuffer(node);
    const std::string ask = Var(node, "peAsk");
    bool noRoom = false;
    if (ask == "desc") {
        buf.description = TrimSpaces(StripControlChars(line));
        MarkPageEdited(node);
    } else if (ask == "fastext") {
        SetFastext(buf, line);
        MarkPageEdited(node);
    } else if (ask == "level") {
        const int64_t n = TypedNumber(line);
        // A number out of range is dropped without a message: the old value stays and the page
        // isn't marked as edited. The cycle time below works the same way.
        if (n >= 0 && n <= 100) {
            buf.accessLevel = n;
            MarkPageEdited(node);
        }
    } else if (ask == "cycle") {
        const int64_t n = TypedNumber(line);
        if (n >= 1 && n <= 120) {
            buf.cycleSeconds = n;
            MarkPageEdited(node);
        }
    } else if (ask == "import") {
        if (ImportOnlineEditorLink(line, buf)) MarkPageEdited(node);
    } else if (ask == "template") {
        const std::string name = TrimSpaces(line);
        if (!name.empty() && LoadTemplate(name, buf)) MarkPageEdited(node);
    } else if (ask.size() == 4 && ask.compare(0, 3, "l25") == 0 && ask != "l25D") {
        if (ApplyLevel25Answer(node, ask, TrimSpaces(line), &noRoom)) MarkPageEdited(node);
    } else if (ask == "l25D" || ask == "drcspage") {
        const int p = ParsePageNumber(TrimSpaces(line));
        if (p < 0) return RedrawPageEditor(node);
        // A page Orvik or a feed makes can't hold characters: the link stays as it was, so
        // the page never goes on air naming it as its DRCS page.
        const std::string refusal = PageRefusal(p);
        if (!refusal.empty()) {
            RedrawPageEditor(node);
            return ShowEditorMessage(node, refusal);
        }
        SetLevel25Link(buf, 3, p);
        buf.level25 = 1;
        MarkPageEdited(node);
        // Both questions set the same link; the ^R one goes on to the DRCS editor, the other asks
        // for a character.
        if (ask == "drcspage") return OpenDrcsEditor(node, p);
        return AskEditorQuestion(
            node, "l25d", "|07DRCS character 0-47 (page " + PageNumberText(p) + "): |15", 2, "");
    } else if (ask == "delete") {
        // Deleting and quitting do their own drawing or leave the editor, so they must not fall
        // through to the redraw below.
        return DeleteSubpage(node, line);
    } else if (ask == "quit") {
        return AnswerQuit(node, line);
    }
    RedrawPageEditor(node);
    // Comes after the redraw, which would otherwise wipe the message.
    if (noRoom) ShowEditorMessage(node, kNoRoomText);
}

bool SaveEditedPage(Node& node) {
    TeletextPage& buf = PageEditBuffer(node);
    const int64_t number = buf.page;
    TeletextPage* rec = FindSubpage(number, buf.subpage);
    if (!rec) {
        // A new record takes the next free number whatever the buffer said, and the buffer is then
        // changed to match, so the next save finds this record and doesn't add another.
        const int64_t index = CountSubpages(number);
        PageStore.emplace_back();
        rec = &PageStore.back();
        ClearPage(*rec, number, index);
        buf.subpage = index;
    }
    rec->cells = buf.cells;
    rec->fastext = buf.fastext;
    rec->links = buf.links;
    CopyPageAttributes(buf, *rec);
    std::string file = buf.sourceFile;
    // A page without a file gets one named after its number, such as P1F0.tti, in the pages
    // directory.
    if (file.empty())
        file = BoardSettings.pages_dir + "P" + PageNumberText(static_cast<int>(number)) + ".tti";
    // The description, cycle time, level and file hold for the whole page, so each of its subpages
    // gets them; the cells, links and attributes above go to this subpage alone.
    for (TeletextPage& r : PageStore) {
        if (r.page != number) continue;
        r.description = buf.description;
        r.cycleSeconds = buf.cycleSeconds;
        r.accessLevel = buf.accessLevel;
        r.sourceFile = file;
    }
    // The whole file: other page numbers kept in it are written back beside this one.
    if (!WriteTtiFileWhole(file)) return false;
    buf.sourceFile = file;
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " saved page " +
            PageNumberText(static_cast<int>(number)) + " (" + file + ")");
    node.vars["peDirty"] = "";
    ReloadPages();
    // Counted after the reload, so the figure matches the store as it now stands.
    node.vars["peSubs"] = std::to_string(CountSubpages(number));
    return true;
}
