// The online teletext editor's page link: the editor's address, the page's national option
// digit, ":" and the 1000 cells packed as 7-bit values in base64url. The one address serves the
// tools, the viewer's panel and the web.
#pragma once
#include <string>

#include "teletext/page.h"

// The editor's name as the usage lines and the viewer's panel give it, and its page address;
// the fragment after "#" carries the page.
inline constexpr const char* kOnlineEditorName = "edit.tf";
inline constexpr const char* kOnlineEditorAddress = "https://edit.tf/#";

std::string OnlineEditorLink(const TeletextPage& page);
