// Text a caller wrote (subjects, names, locations, signatures), made ready to stand inside the
// board's own pipe-code text on its way to another caller: its colour codes still colour, but the
// codes that clear the screen or break the line and every "@NAME@" macro are shown as typed.
// The board's own texts and display files keep every code.
// The marks that do this are private-use characters that only RenderPipeText knows: the result
// is for rendering, never for storing or comparing.
#pragma once
#include <string>
#include <string_view>

// A "|" or "@" that RenderPipeText prints as itself, never as the start of a code or macro.
inline constexpr char32_t kShownBar = 0xE07C;
inline constexpr char32_t kShownAt = 0xE040;

std::string WrittenText(std::string_view text);
