// The layouts of the live pages, one function a page, shared by the live-page builder and
// nothing else. Each draws onto a page record that BuildLivePage has already cleared; none
// keeps state between calls, and a query that fails draws the page's empty form.
#pragma once
#include <cstdint>
#include <string>

#include "teletext/page.h"

// Page 150 shows area 1 only while a guest may read it; its subpage count follows from that.
int64_t NewsSubpageCount();
int64_t OpenPollCount();

void BuildNewsPage(int64_t subpage, TeletextPage& p);  // 150
void BuildLatestPage(TeletextPage& p);                 // 151
void BuildWallPage(TeletextPage& p);                   // 160
void BuildWhoPage(TeletextPage& p);                    // 170
void BuildCallersPage(TeletextPage& p);                // 171
void BuildPollPage(int64_t subpage, TeletextPage& p);  // 180
void BuildCalendarPage(TeletextPage& p);               // 185
void BuildSubtitlesPage(TeletextPage& p);              // 888
void BuildQuizPage(TeletextPage& p);                   // 410
void BuildQuizScoresPage(TeletextPage& p);             // 411
void BuildLeaguePage(TeletextPage& p);                 // 420

// A number in decimal, padded on the left with spaces to width characters.
std::string PaddedNumber(int64_t value, int width);
// The last two digits of n, with a leading zero.
std::string TwoDigits(int n);
// "dd/mm" (withYear false) or "dd/mm/yyyy" of local seconds.
std::string DayMonthText(int64_t localSeconds, bool withYear);
