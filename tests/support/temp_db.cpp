// The unit tests' temporary board files (see temp_db.h).
#include "support/temp_db.h"

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"

CaughtLog::CaughtLog(bool ring) {
    savedEcho = ConsoleEcho;
    ConsoleEcho = false;
    ResetLogForTests();
    ConsoleRingOn = ring;
}

CaughtLog::~CaughtLog() {
    ResetLogForTests();
    ConsoleEcho = savedEcho;
}

std::vector<std::string> CaughtLog::Lines() {
    std::vector<std::string> out;
    for (const std::string& l : ConsoleLogRing) out.push_back(l.size() > 9 ? l.substr(9) : l);
    return out;
}

TempDb::TempDb(bool ringLog) : log(ringLog) {
    if (!folder.path.empty()) dir = folder.path;
    dbPath = (dir / "orvik.db").string();
    ResetBoardSettings();
    BoardSettings.data_dir = dir.string() + "/";
}

TempDb::~TempDb() {
    CloseDatabase();
    SetTestNowSeconds(-1);
    SetTestTickMs(-1);
    ResetBoardSettings();
}

bool TempDb::Open() {
    // Set again here: a fixture member built after this one (a node harness) may have reset
    // the settings, and a relative data folder would be shared by tests running in parallel.
    BoardSettings.data_dir = dir.string() + "/";
    return !dir.empty() && OpenDatabaseAt(dbPath);
}
