// The fixed texts of the web page editor: the page with its placeholders NUMHERE, FORMHERE,
// TPLHERE and NUMDEFAULT, which ends inside an open script element, and the editor's script,
// which closes it (the canvas renderer goes between the two).
#pragma once
#include <string>

extern const char* const PageEditorPage;
const std::string& PageEditorScript();
