// Reading a page from the online teletext editor's link, for the -import tool and the page
// editor's import.
#pragma once
#include <string_view>

#include "teletext/page.h"

// Clears the page's cells to spaces, takes the language digit and decodes the cells of the
// link's fragment into it; true when 960 or more cells were decoded.
bool ImportOnlineEditorLink(std::string_view link, TeletextPage& page);
