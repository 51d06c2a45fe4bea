// Saving a finished text: the editor's lines become a message body (LF after each line, then
// the caller's signature after "-- "), sent by "editFor" as a public post, a private mail or a
// queued netmail; the caller is told how it went, an addressee on line is told too, and the
// caller always ends in PressAKey to "editRet". A text that could not be stored is kept as
// the caller's draft. Main thread only.
#pragma once
#include <string>

#include "core/node.h"

// The body the save step stores for the node's text (with the signature of a logged-in caller).
std::string BuildEditorBody(const Node& node);
void SaveEditorText(Node& node);
