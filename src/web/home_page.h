// The home page: every way in, who is on, the coming events, the latest public messages and
// the wall. Built from the settings, the node table and the database, and kept between requests;
// a query that fails leaves its table without rows, and the page is still whole.
#pragma once
#include <string>

// The welcome block, before FillTemplate.
extern const char* const HomePageTemplate;

std::string BuildHomePage();
// The home page as the web server answers it: built once and kept while nothing it shows can
// have changed (no row written, the same people on, the same second, name and sysop).
const std::string& HomePage();
// "Coming up": at most six events from today on, by day then time; "" when there are none.
std::string ComingEventsBlock();
