// What the board says about itself, in one place: the version (from the build, ORVIK_VERSION),
// the language it is written in and its home page.
#pragma once

inline constexpr const char* kSoftwareVersion = ORVIK_VERSION;
inline constexpr const char* kSoftwareLanguage = "C++";
inline constexpr const char* kSoftwareHomePage = "https://orvik.example.org/";
