// Viewdata response frames: the built-in wall frame on page 161 (a name and a message for the
// oneliners wall) and pages whose .tti file carries RF, RA and RD lines, whose answers are
// mailed, posted, put on the wall or written to data/responses.log. Viewdata callers only.
// Frame mode (node.viewdataEntry): 1 and 2 the wall frame's fields, 100 + n field n of a
// response frame; answers in the node variables "vdName", "vdText", "rfPage", "rf1"...
#pragma once
#include <cstdint>

#include "core/node.h"
#include "teletext/page_store.h"

void ShowWallFrame(Node& node);
// Sends the response frame loaded in the shared buffer (count frames) and starts field 1.
void ShowResponseFrame(Node& node, int64_t count);
void WallFrameKey(Node& node, char ch);
void ResponseFrameKey(Node& node, char ch);
// Stores the answers where the frame's action says; false when they could not be stored (they
// are then written to responses.log so nothing typed is lost).
bool SubmitResponseFrame(Node& node, const ResponseFrame& frame, int64_t page);
