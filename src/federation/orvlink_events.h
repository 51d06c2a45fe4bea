// The network events of the live board network: who is on ("who"), what each board is
// ("info"), the shared teleconference rooms ("chat") and words for one caller ("tell"); what
// this board has heard of the others, and the look-ups the screens and lists use.
// Invariants: every text kept from another board is cut to its length on receipt; a
// HeardBoards entry is replaced whole by each "info" and never removed. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "federation/orvlink_json.h"

struct HeardBoard {
    std::string sysop, location, host;
    int64_t telnetPort = 0, webPort = 0, users = 0, calls = 0, online = 0;
    std::string version, games, files;
    int64_t heardMs = 0;
};
extern std::map<std::string, HeardBoard> HeardBoards;

// The letters of the games a visitor may play here, as the info event gives them.
extern const char* const kVisitGameLetters;

// Sends the who list when forced or when it changed since it was last sent.
void SendWhoList(bool forced);
// The who list's timing, once a pass (from PumpBoardLinks).
void PumpWhoList();
// The tick of the who list's next look.
int64_t WhoListNextLookMs();
// A link came up: the who list and the info event go out on the next pass.
void NoteLinkUp();
// The info event, the visits' link check and the file sender, once a pass.
void PumpLinkInfoAndFiles();
void SendBoardInfo();
void RecordBoardInfo(const std::string& origin, const LinkMessage& event);
// A new event of another board, by its kind (after the relay).
void DispatchLinkEvent(const std::string& kind, const std::string& origin,
                       const LinkMessage& event);
// The words for a caller here: a notice on each node the user is on, else a mail.
void DeliverTell(const std::string& sender, const std::string& to, const std::string& text);

// The boards whose info came within the last 30 minutes, sorted ignoring case.
void ListHeardBoards(std::vector<std::string>& list);
// The n-th (from 1) of that list; "" when there is none.
std::string HeardBoardByNumber(int64_t n);
// The first Linked slot whose peer is that board (ignoring case); 0 when none.
int LinkedSlotOfBoard(const std::string& name);

// Forgets what was heard and sent (tests and start-up).
void ResetLinkEvents();
