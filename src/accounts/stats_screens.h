// Your stats and System information: plain screens that end with "Press a key" back to the
// main menu. Also the software's name, version, language and home page that the goodbye text
// shares.
#pragma once
#include "core/node.h"

constexpr const char* kSoftwareVersion = "1.1.0";
constexpr const char* kSoftwareLanguage = "C++";
constexpr const char* kSoftwareHomePage = "https://orvik.example.org/";

void ShowYourStats(Node& node);
void ShowSystemInfo(Node& node);
