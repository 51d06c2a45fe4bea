// Keeping and restoring drafts. A draft that can't be written (a full disk, a folder that
// can't be made) is kept in memory for the rest of the run instead, so a text the board
// failed to save is still given back; the newer of the two always wins.
#include "messages/drafts.h"

#include <map>
#include <vector>

#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/editor_start.h"
#include "platform/files.h"
#include "terminal/output.h"

namespace {
// Drafts by user id that are not on disk: the addressee, the subject, then the text's lines.
std::map<int64_t, std::vector<std::string>> UnwrittenDrafts;

std::string DraftFolder() {
    return BoardSettings.data_dir + "drafts";
}

// The draft in the file form, without its line ends.
std::vector<std::string> DraftLines(const Node& node) {
    std::vector<std::string> lines = {Var(node, "postTo"), Var(node, "postSubject")};
    lines.insert(lines.end(), node.editorLines.begin(), node.editorLines.end());
    return lines;
}

bool WriteDraftFile(int64_t userId, const std::vector<std::string>& lines) {
    // Private text: the folder and the file are the owner's only.
    if (!MakePrivateFolders(DraftFolder())) return false;
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return WritePrivateFile(DraftPath(userId), bytes);
}

// The user's draft, taken away: from memory when one is there (it is the newer), else from
// the file. The file is deleted whatever it held.
std::vector<std::string> TakeDraft(int64_t userId) {
    std::vector<std::string> lines;
    const std::string path = DraftPath(userId);
    if (FileSize(path) > 0) ReadTextLines(path, lines);
    if (PathExists(path)) DeleteFile(path);
    auto kept = UnwrittenDrafts.find(userId);
    if (kept != UnwrittenDrafts.end()) {
        lines = std::move(kept->second);
        UnwrittenDrafts.erase(kept);
    }
    return lines;
}
}  // namespace

std::string DraftPath(int64_t userId) {
    return DraftFolder() + "/" + std::to_string(userId) + ".txt";
}

bool WriteDraft(Node& node) {
    if (node.userId == 0 || node.editorLines.empty()) return false;
    if (node.editorLines.size() == 1 && TrimSpaces(node.editorLines[0]).empty()) return false;
    std::vector<std::string> lines = DraftLines(node);
    if (WriteDraftFile(node.userId, lines)) {
        UnwrittenDrafts.erase(node.userId);
    } else {
        // A part-written file must not be taken for the draft later.
        DeleteFile(DraftPath(node.userId));
        UnwrittenDrafts[node.userId] = std::move(lines);
    }
    NodeLogHook("node " + std::to_string(node.number) + ": " + node.handle +
                "'s unfinished message is kept for next time");
    return true;
}

void KeepDraftOnHangUp(Node& node) {
    WriteDraft(node);
}

void RestoreDraft(Node& node) {
    if (node.userId == 0) return;
    const std::vector<std::string> lines = TakeDraft(node.userId);
    if (lines.size() <= 2) return;
    for (size_t i = 2; i < lines.size(); ++i) node.editorLines.push_back(lines[i]);
    SendNewLine(node);
    PrintLine(node, "|14Your call ended while you were writing a message (to " + lines[0] + ", \"" +
                        lines[1] + "\"): it's here, " + std::to_string(node.editorLines.size()) +
                        " lines, to carry on with. |08(/C clears it.)");
}

void ForgetUnwrittenDrafts() {
    UnwrittenDrafts.clear();
}
