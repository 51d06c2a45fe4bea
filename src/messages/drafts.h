// Drafts: the unfinished text of a caller who hangs up in an editor, kept for next time.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

void KeepDraftOnHangUp(Node& node);
