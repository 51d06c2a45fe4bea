// Starting a text at a terminal: the addressee and subject questions of a new post (states
// PostTo 19 and PostSubject 20), OpenEditor (the one entry every screen starts a text through:
// it empties the text, restores a draft and picks the editor), and the quote both editors
// copy in. The text's target travels in NodeVars: "editFor", "editRet", "postTo",
// "postSubject", "quote", "quoteFrom" and by target "area", "replyto", "mailTo", "netTo".
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"
// The editors add no line to a text of this many lines (quoting aside).
constexpr size_t kEditorMaxLines = 200;

void HandlePostToInput(Node& node, const std::string& line);
void HandlePostSubjectInput(Node& node, const std::string& line);
// editFor is "post", "mail" or "netmail"; returnState is where the caller goes afterwards.
void OpenEditor(Node& node, const std::string& editFor, int64_t returnState);

// The lines of "quote" an editor copies in, without their "> ": CRs dropped, wrapped to 70
// columns, stopped at a line beginning "-- " (the answered message's signature), blank lines
// left out.
std::vector<std::string> QuotedLines(const std::string& quote);
// "editRet" as an integer: where the caller goes after a save or an abandon.
int64_t EditReturnState(const Node& node);
