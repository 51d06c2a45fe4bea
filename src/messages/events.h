// The events calendar "What's on" (states 69 to 74): the list of events from today on, adding
// one in four asked steps (day, time, title, place) and deleting one by its listed number.
// Invariants: an event reaches the events table only at the last step; "ev" + n in the node
// variables holds "id|adder" for the n-th listed event until the list is shown again; only the
// adder or a caller of level 90 or more deletes an event. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// The "yyyy-mm-dd" of a typed day ("today", "tomorrow", a weekday of 3 or more letters,
// yyyy-mm-dd, d/m[/y] with "." or "-" as well), counted from the local date now; empty when it
// names no real day of the years 2000 to 2100.
std::string ParseEventDay(const std::string& text);
// A typed time as "hh:mm" ("." works as ":", a missing part counts 0), "" for an empty line;
// false when the hours are outside 0..23 or the minutes outside 0..59.
bool ParseEventTime(const std::string& text, std::string& out);
// The local date now as "yyyy-mm-dd".
std::string TodayText();

void ShowEvents(Node& node);
void HandleEventsInput(Node& node, const std::string& key);
void HandleEventDayInput(Node& node, const std::string& line);
void HandleEventTimeInput(Node& node, const std::string& line);
void HandleEventTitleInput(Node& node, const std::string& line);
void HandleEventPlaceInput(Node& node, const std::string& line);
void HandleEventDeleteInput(Node& node, const std::string& line);
