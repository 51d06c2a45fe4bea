// The gopher server (anonymous, read-only: what a guest may see) and the builders gopher and
// gemini share: the system information, a teletext page as text, the page list, the bulletins.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "services/request_sessions.h"
#include "teletext/page.h"

// The level everything here is shown at.
constexpr int64_t kGuestLevel = 10;
// The SQL condition on an areas row "a" that a guest may read it.
inline constexpr const char* kGuestAreaSql = "a.rgroup = '' AND a.readlevel <= 10";

void AnswerGopher(RequestSession& session, const std::string& line);
// type, display (TABs as spaces), selector, host ("" the board's), port (negative the gopher port).
void GopherItemLine(RequestSession& session, char type, const std::string& display,
                    const std::string& selector, const std::string& host, int64_t port);
void GopherInfoLine(RequestSession& session, const std::string& text);
// CRs dropped, then SendTextAnswer.
void SendPlainTextAnswer(RequestSession& session, const std::string& text);

// The board, its sysop, software, counts and ways in; lines ending LF.
std::string SystemInfoText();
// The 25 rows of the page record as text, 40 columns, concealed cells as spaces, LF ends.
std::string PageAsText(const TeletextPage& page);

struct ListedPage {
    int64_t number = 0;
    std::string title;
};
// The pages a guest may choose: the first normal subpage of each stored number open to guests,
// and the live pages (whose titles win), by number.
std::vector<ListedPage> GuestPageList();

// The bulletin's text (CP437 up to Ctrl-Z for .ans, UTF-8 otherwise), colour codes removed;
// false for a name that climbs out of the folder or is no file there (opened: whether it could
// be read).
bool ReadBulletinText(const std::string& name, std::string& text, bool& opened);

// Whether text begins with prefix; rest is what follows it then.
bool AfterPrefix(const std::string& text, const char* prefix, std::string& rest);
// Whether a guest may see the file area of that name.
bool IsGuestFileArea(const std::string& area);

// "yyyy-mm-dd" and "yyyy-mm-dd hh:mm" of a stored (local) time.
std::string LocalDateText(int64_t localSeconds);
std::string LocalDateTimeText(int64_t localSeconds);
