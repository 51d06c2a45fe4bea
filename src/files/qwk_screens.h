// The Offline mail screens (states 46 to 48): packing and sending a QWK packet, receiving a
// REP packet, the web links for both, and MarkQwkPacketRead, which the end of a transfer
// marked "xferFor" calls. Node variables: "qwkFile" and "qwkPending" (the call's last packet)
// and "xferFor" ("qwk", "rep" or empty). Main thread only.
#pragma once
#include <string>

#include "core/node.h"

void ShowOfflineMail(Node& node);
void HandleOfflineMailKey(Node& node, const std::string& key);
void HandleQwkDownloadChoice(Node& node, const std::string& key);
void HandleRepUploadChoice(Node& node, const std::string& key);
// Whether the W choices are offered: a web port, and the web side serving the links.
bool QwkWebLinksOffered();
// Tests: 1 or 0 stands in for the web side's answer; -1 (the default) asks it.
extern int QwkWebLinksServedForTests;
