// Page templates: .tti pages in the folder templates (under the working folder) whose text may
// hold {DATE}, {DAY}, {TIME}, {PAGE}, {BBS} and {SYSOP}; listed and loaded into a page by the
// page editor and the web page editor.
#pragma once
#include <string>
#include <vector>

#include "teletext/page.h"

// The names (without .tti) of the template files, ascending, ignoring case.
void ListTemplates(std::vector<std::string>& names);
// Fills the page from the template; false when it is missing, a folder, empty or holds no
// page. The page store is given back as it was.
bool LoadTemplate(const std::string& name, TeletextPage& page);
