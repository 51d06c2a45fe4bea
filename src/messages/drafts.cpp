// Keeping and restoring drafts.
#include "messages/drafts.h"

#include <vector>

#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "messages/editor_start.h"
#include "platform/files.h"
#include "terminal/output.h"

namespace {
std::string DraftFolder() {
    return BoardSettings.data_dir + "drafts";
}
}  // namespace

std::string DraftPath(int64_t userId) {
    return DraftFolder() + "/" + std::to_string(userId) + ".txt";
}

bool WriteDraft(Node& node) {
    if (node.userId == 0 || node.editorLines.empty()) return false;
    if (node.editorLines.size() == 1 && TrimSpaces(node.editorLines[0]).empty()) return false;
    if (!MakeFolders(DraftFolder())) return false;
    std::string bytes = Var(node, "postTo") + "\r\n" + Var(node, "postSubject") + "\r\n";
    for (const auto& line : node.editorLines) bytes += line + "\r\n";
    if (!WriteWholeFile(DraftPath(node.userId), bytes)) return false;
    NodeLogHook("node " + std::to_string(node.number) + ": " + node.handle +
                "'s unfinished message is kept for next time");
    return true;
}

void KeepDraftOnHangUp(Node& node) {
    WriteDraft(node);
}

void RestoreDraft(Node& node) {
    if (node.userId == 0) return;
    const std::string path = DraftPath(node.userId);
    if (FileSize(path) <= 0) return;
    std::vector<std::string> lines;
    int count = ReadTextLines(path, lines);
    DeleteFile(path);
    if (count <= 2) return;
    for (size_t i = 2; i < lines.size(); ++i) node.editorLines.push_back(lines[i]);
    SendNewLine(node);
    PrintLine(node, "|14Your call ended while you were writing a message (to " + lines[0] + ", \"" +
                        lines[1] + "\"): it's here, " + std::to_string(node.editorLines.size()) +
                        " lines, to carry on with. |08(/C clears it.)");
}
