// Drafts: the unfinished text of a caller whose call ends in an editor (or whose save failed),
// kept as <data_dir>drafts/<user id>.txt and given back at that user's next OpenEditor.
// The file is UTF-8 without a byte-order mark, every line ended by CR LF: the addressee, the
// subject, then the text's lines. One draft per user: a newer one replaces the older, and
// reading one deletes it. A draft that can't be written to disk is kept in memory until the
// process ends. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

std::string DraftPath(int64_t userId);
// Called by CloseNode while the node is in LineEditor or FullScreenEditor.
void KeepDraftOnHangUp(Node& node);
// Keeps the node's text as its user's draft (nothing for a guest or a blank text): in the
// file, or in memory when the file can't be written. True when a draft was kept.
bool WriteDraft(Node& node);
// The second step of OpenEditor: a logged-in caller's draft becomes the (emptied) editor
// text, with a notice saying so. The file is deleted whatever it held.
void RestoreDraft(Node& node);
// Drops the drafts kept in memory (tests).
void ForgetUnwrittenDrafts();
