// The home page: every way in, who is on, the coming events, the latest public messages and
// the wall. Built anew for every request from the settings, the node table and the database;
// a query that fails leaves its table without rows, and the page is still whole.
#pragma once
#include <string>

// The welcome block, before FillTemplate.
extern const char* const HomePageTemplate;

std::string BuildHomePage();
// "Coming up": at most six events from today on, by day then time; "" when there are none.
std::string ComingEventsBlock();
