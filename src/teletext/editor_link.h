// The online teletext editor's page link: the editor's address, the page's national option
// digit, ":" and the 1000 cells packed as 7-bit values in base64url. The one address serves the
// tools, the viewer's panel and the web.
#pragma once
#include <string>

#include "teletext/page.h"

// The editor's page address; the fragment after "#" carries the page.
inline constexpr const char* kOnlineEditorAddress = "https://edit.tf/#";
// The editor's name, as the viewer's panel shows it.
inline constexpr const char* kOnlineEditorName = "edit.tf";

std::string OnlineEditorLink(const TeletextPage& page);
