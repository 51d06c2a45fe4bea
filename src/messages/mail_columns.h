// Text from outside (names, subjects, nodelist fields) made fit for one fixed-width column
// of a mail or nodelist screen. No state.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The text made terminal-safe and flat (no escapes, tabs or line ends), then cut to width
// characters or padded with spaces on the right.
std::string ColumnText(std::string_view text, size_t width);
// The same without the fitting: a one-line text as it may be written to a terminal.
std::string FlatText(std::string_view text);
