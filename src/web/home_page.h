// The home page: every way in, who is on, the coming events, the latest messages, the wall.
#pragma once
#include <string>

// The page's HTML; "" answers the 404 page.
std::string BuildHomePage();
