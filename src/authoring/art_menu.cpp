// The drawing screen's Esc menu: its choices, the keys screen, the answers of state 87 (save,
// load, colours, quit), leaving, and the art area's folder.
#include <cctype>

#include "accounts/badges.h"
#include "authoring/ansi_art.h"
#include "authoring/art_screen.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "platform/files.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Runs the drawing screen's menu as a question and answer pair. ArtMenuKey acts on a key at once
// or notes in the node variable aeAsk what it is asking; ArtMenuInput later reads that note to
// hand the answer to saving, loading, colours or leaving. The handlers work on the node's one
// canvas, whose name and changed flag decide what may be overwritten and whether quitting asks
// first. Questions go on the bottom row, which is cleared with attributes reset so that no drawing
// colour fills it.
void ClearStatusRow(Node& node) {
    MoveCursor(node, 1, node.rows);
    SendRaw(node, "\x1b[0m\x1b[K");
}

void AfterAKey(Node& node, const std::string& message, const std::string& prompt) {
    if (!message.empty()) PrintLine(node, message);
    // ArtMenuInput has no case for "redraw", so whatever key comes next just shows the drawing.
    // Without this the note would still say "save" after a refused name, and the key pressed would
    // be taken as a new name.
    node.vars["aeAsk"] = "redraw";
    ShowPrompt(node, prompt, kStateAnsiArtPrompt);
}

// Looks at the text only and does not skip spaces: callers trim first and check the level
// themselves.
bool StartsWithBulletin(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'b' || text[0] == 'B') && text[1] == ':';
}

// The author field of the file's SAUCE record, without its trailing spaces; "" when none.
std::string SauceAuthor(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() < 128) return "";
    // The record is the last 128 bytes of the file; the author is the 20 bytes from offset 42
    // within it.
    const std::string record = bytes.substr(bytes.size() - 128);
    if (record.compare(0, 7, "SAUCE00") != 0) return "";
    std::string author = record.substr(42, 20);
    while (!author.empty() && (author.back() == ' ' || author.back() == '\0')) author.pop_back();
    return author;
}

// Co-sysops may always replace. For others the file's author must match the handle, ignoring case.
// The handle is cut to 20 characters and trimmed because the SAUCE field holds no more and is
// trimmed as well. A file with no author belongs to nobody, so only a co-sysop passes.
bool MayReplacePicture(const Node& node, const std::string& path) {
    if (node.level >= kLevelCoSysop) return true;
    const std::string author = SauceAuthor(path);
    std::string handle = node.handle.substr(0, 20);
    while (!handle.empty() && handle.back() == ' ') handle.pop_back();
    return !author.empty() && UpperAscii(author) == UpperAscii(handle);
}

void NoteInFilesBbs(Node& node, const std::string& file) {
    const std::string path = ArtAreaFolder() + "FILES.BBS";
    std::string text;
    ReadWholeFile(path, text);
    // A picture saved again is already listed, so it gets no second line.
    if (UpperAscii(text).find(UpperAscii(file)) != std::string::npos) return;
    AppendToFile(path, PadFileName(file) + " ANSI art by " + node.handle + "\r\n");
}

// The name on disk of the art area's file called file in any letter case ("" when there is
// none), the exact one first: a picture's name is one name whatever case it is typed in.
std::string PictureOnDisk(const std::string& folder, const std::string& file) {
    if (PathExists(folder + file)) return file;
    // With Cat.ans on disk, asking for cat.ans gives Cat.ans, so the save goes to that file
    // instead of making a second one beside it.
    const std::string wanted = UpperAscii(file);
    for (const std::string& name : ListFolder(folder, "*"))
        if (UpperAscii(name) == wanted) return name;
    return "";
}

void SavePicture(Node& node, ArtCanvas& c, const std::string& answer) {
    std::string name;
    // Keeping only letters, digits, - and _ drops dots and slashes, so the answer cannot name
    // another folder. The cast is needed because isalnum is undefined for negative char values.
    for (char ch : answer)
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_') name += ch;
    if (name.empty()) return ShowArtDrawing(node);
    // Tested on the raw answer, since the filter has removed the colon: "b:news" is now "bnews",
    // and substr(1) below leaves "news". Below co-sysop level the same answer saves bnews.ans in
    // the art area.
    const bool bulletin = StartsWithBulletin(TrimSpaces(answer)) && node.level >= kLevelCoSysop;
    std::string path, file = name + ".ans";
    if (bulletin) {
        if (name.size() < 2) return ShowArtDrawing(node);  // "b:" and no name
        MakeFolders(BoardSettings.bulletins_dir);
        path = BoardSettings.bulletins_dir + name.substr(1) + ".ans";
    } else {
        const std::string folder = ArtAreaFolder();
        const std::string existing = PictureOnDisk(folder, file);
        // Another picture's name is never taken, in any case, and one's own picture only by
        // its author, who replaces its one file whatever case he types.
        if (!existing.empty()) {
            file = existing;
            // Both must hold: the canvas already carries this name, from a load or an earlier
            // save, and the caller may replace the file. A new drawing has no name, so it cannot
            // overwrite even one's own picture by accident.
            if (UpperAscii(name) != UpperAscii(c.name) || !MayReplacePicture(node, folder + file))
                return AfterAKey(node,
                                 "|12There's a picture called that already: choose another name.",
                                 "|08[|15Press a key|08]|07");
        }
        path = folder + file;
    }
    // When saving fails the changed flag is left alone, so quitting still warns about unsaved
    // work.
    if (!SaveAnsiArt(node, c, path, name)) return ShowArtDrawing(node);
    c.name = name;
    c.changed = false;
    if (!bulletin) NoteInFilesBbs(node, file);
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " saved ANSI art " + path);
    AddToStat("artsaved", 1);
    AddUserStat(node.userId, "art", 1);
    AwardBadges(node.userId);
    ShowArtDrawing(node);
}

void LoadPicture(Node& node, ArtCanvas& c, const std::string& answer) {
    const std::string text = TrimSpaces(answer);
    if (text.empty()) return ShowArtDrawing(node);
    std::string path;
    if (StartsWithBulletin(text) && node.level >= kLevelCoSysop)
        path = BoardSettings.bulletins_dir + PathFileName(text.substr(2));
    else
        path = ArtAreaFolder() + PathFileName(text);
    // The extension is looked for after the last slash only, as a folder name may hold a dot.
    // "cat" becomes cat.ans, CAT.ANS stays, and cat.txt becomes cat.txt.ans, so nothing but .ans
    // files is opened.
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        LowerAscii(path.substr(dot + 1)) != "ans")
        path += ".ans";
    const std::string file = PathFileName(path);
    if (!IsFolder(path) && LoadAnsiArt(c, path)) {
        // The name without its extension is what the save question offers next and what
        // SavePicture compares before replacing a file.
        c.name = file.substr(0, file.find_last_of('.'));
        c.changed = false;
        c.top = c.column = c.row = 0;
        return ShowArtDrawing(node);
    }
    AfterAKey(node, "|12There's no " + file + ".", "|08[|15Press a key|08]|07");
}

// The masks fold any number into range: "14 1" gives 14 on 1, while 17 gives foreground 1 and 9
// gives background 1. With a single number the background keeps its value, and an empty answer
// changes nothing.
void SetColours(Node& node, ArtCanvas& c, const std::string& answer) {
    const std::string text = TrimSpaces(answer);
    if (!text.empty()) {
        const size_t space = text.find(' ');
        c.foreground = TypedNumber(text.substr(0, space)) & 15;
        if (space != std::string::npos) {
            const std::string second = text.substr(space + 1);
            const std::string field = second.substr(0, second.find(' '));
            if (!field.empty()) c.background = TypedNumber(field) & 7;
        }
    }
    ShowArtDrawing(node);
}

void ShowArtKeys(Node& node) {
    ClearScreen(node);
    ShowTitleBar(node, "Drawing ANSI art: the keys");
    static const char* const kLines[] = {
        "|15  Arrows, Home, End, PgUp, PgDn  |07move",
        "|15  Letters and digits           |07type them in the current colours",
        "|15  F1-F10, or Ctrl-A then 1-0  |07the set's ten block and line characters",
        "|15  Ctrl-N                       |07the next set (there are ten)",
        "|15  Ctrl-F / Ctrl-B              |07the next foreground / background colour",
        "|15  Ctrl-D                       |07draw mode: moving leaves the last character behind",
        "|15  Ctrl-P                       |07pick up the colours under the cursor",
        "|15  Backspace, Del               |07rub out",
        "|15  Esc                          |07the menu: save, load, new, colours, quit",
    };
    for (const char* line : kLines) PrintLine(node, line);
    SendNewLine(node);
    PrintLine(node,
              "|07Saved pictures go in the |15art|07 file area (files/art/) as .ans files, with a");
    PrintLine(node, "|07SAUCE record naming you; the website shows them.");
    // The keys have replaced the drawing on screen, so the next key must only bring it back.
    node.vars["aeAsk"] = "redraw";
    ShowPrompt(node, "|CR|08[|15Press a key|08]|07", kStateAnsiArtPrompt);
}

}  // namespace

void ArtMenuKey(Node& node, const std::string& key) {
    ArtCanvas& c = NodeArtCanvas(node);
    const std::string k = UpperAscii(key);
    if (k == "S") {
        ClearStatusRow(node);
        node.vars["aeAsk"] = "save";
        AskLine(node, "|07Name to save as: |15", kStateAnsiArtPrompt, 20, c.name);
    } else if (k == "L") {
        ClearStatusRow(node);
        node.vars["aeAsk"] = "load";
        std::string prompt = "|07Load which (a name in the art area";
        if (node.level >= kLevelCoSysop) prompt += ", or b:name for a bulletin";
        AskLine(node, prompt + ")? |15", kStateAnsiArtPrompt, 24, "");
    } else if (k == "N") {
        ClearArtCanvas(c);
        c.column = c.row = c.top = 0;
        // Forgetting the name keeps the new drawing from being saved over the previous picture.
        c.name.clear();
        c.changed = false;
        RedrawArtCanvas(node);
    } else if (k == "C") {
        ClearStatusRow(node);
        node.vars["aeAsk"] = "colour";
        AskLine(node, "|07Colours: foreground 0-15 and background 0-7 (like 14 1): |15",
                kStateAnsiArtPrompt, 6, "");
    } else if (k == "H") {
        ShowArtKeys(node);
    } else if (k == "Q") {
        if (!c.changed) return LeaveArtDrawing(node);
        ClearStatusRow(node);
        node.vars["aeAsk"] = "quit";
        ShowPrompt(node, "|12Not saved: leave anyway? |15Y|07/|15N |07", kStateAnsiArtPrompt);
    } else {
        // Any other key closes the menu by putting the status bar back.
        DrawArtStatusBar(node);
    }
}

void ArtMenuInput(Node& node, const std::string& answer) {
    ArtCanvas& c = NodeArtCanvas(node);
    // Esc cancels every question. A canvas without its full set of cells never reaches the
    // handlers either.
    if (answer == "\x1b" || c.characters.size() != kArtCells) return ShowArtDrawing(node);
    const std::string ask = Var(node, "aeAsk");
    if (ask == "save") return SavePicture(node, c, answer);
    if (ask == "load") return LoadPicture(node, c, answer);
    if (ask == "colour") return SetColours(node, c, answer);
    // Only y or Y leaves; any other answer falls through to the drawing with the work intact.
    if (ask == "quit" && UpperAscii(answer) == "Y") return LeaveArtDrawing(node);
    ShowArtDrawing(node);
}

// The cursor and attributes are restored before the state changes, so the main menu does not
// inherit them from the drawing. The canvas is not touched.
void LeaveArtDrawing(Node& node) {
    SetCursorVisible(node, true);
    ResetAttributes(node);
    GoToState(node, kStateMainMenu);
}

std::string ArtAreaFolder() {
    const std::string path = BoardSettings.files_dir + "art/";
    // The description is written only when the folder is first made, so later edits to area.txt
    // survive. The path comes back with its final slash, which callers rely on when they append a
    // file name.
    if (!IsFolder(path)) {
        MakeFolders(path);
        WriteWholeFile(path + "area.txt", "ANSI art: drawn by callers (K at the main menu)\n");
    }
    return path;
}
