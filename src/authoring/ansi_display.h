// Showing a file to a node: .ans files as CP437 ANSI art converted for the node's charset,
// family and colour depth; any other file as pipe-code text. Files are streamed: the node
// holds the open file and renders the next piece as its output drains.
#pragma once
#include <string>

#include "core/node.h"

// True when the file was shown; false, with nothing sent, when it is missing, a folder,
// empty or unreadable. A large file is sent as the caller takes it (ContinueDisplayStream);
// whatever the node writes meanwhile follows the file's last byte.
bool ShowAnsiFile(Node& node, const std::string& path);
// ShowAnsiFile for a file anyone may have uploaded (a file area's): only CSI sequences ending in
// m, A, B, C, D, H, f, J, K, s or u reach the terminal; OSC, DCS, APC, PM, SOS, every other
// escape sequence and C1 controls are dropped, on every charset.
bool ShowAreaFileText(Node& node, const std::string& path);
// The same filter over text already read, for the text (pipe-code) form.
std::string KeepSafeEscapes(const std::string& text);
// Renders the next pieces of the node's display files once its output has drained.
void ContinueDisplayStream(Node& node);
// True when the node streams a file and has room for its next piece now, so the loop must not
// wait for a socket event that may never come (the kernel took everything).
bool DisplayStreamWantsMore(const Node& node);
// The parameters of one SGR sequence (between "[" and "m") with its 38/48 extended colours
// rewritten for the node's colour mode.
std::string RewriteColourSgr(const Node& node, const std::string& parameters);
