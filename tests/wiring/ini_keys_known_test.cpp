// The ini check's table against the set-ups themselves: every key that any set-up asks the ini
// reader for is a key the check knows, so a key added to a set-up and not to the table shows
// here instead of being reported to sysops as unknown. Runs every subsystem's set-up over the
// default text with its samples taken in.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "authoring/inserter_writer.h"
#include "core/console_screen.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/settings_check.h"
#include "federation/activitypub.h"
#include "federation/orvlink.h"
#include "fidonet/fido_settings.h"
#include "files/gateway.h"
#include "games/hangman/hangman.h"
#include "games/league/league.h"
#include "games/zuravirad/zuravirad.h"
#include "messages/moderation.h"
#include "support/temp_db.h"

namespace {

std::set<std::pair<std::string, std::string>> Asked;

void NoteAsked(const std::string& section, const std::string& key) {
    Asked.emplace(section, key);
}

// The default text with every commented sample key and header taken in, the network's secret
// and the fediverse domain left out (the keys around them are still read) and the console
// screen off.
std::string DefaultTextWithSamples() {
    std::istringstream in(DefaultConfigText());
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" =");
        const bool key = line.rfind("; ", 0) == 0 && eq != std::string::npos &&
                         line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_", 2) == eq;
        const bool header = line.rfind("; [", 0) == 0 && line.back() == ']';
        const bool kept = line.rfind("; secret", 0) == 0 || line.rfind("; screen", 0) == 0 ||
                          line == "; domain = bbs.example.org";
        if ((key || header) && !kept) line = line.substr(2);
        out += line + "\n";
    }
    return out;
}

TEST(IniKeysKnown, EveryKeyTheSetUpsAskForIsInTheCheck) {
    TempDb temp;
    ASSERT_TRUE(temp.Open());
    const std::string ini = (temp.dir / "orvik.ini").string();
    std::ofstream(ini, std::ios::binary) << DefaultTextWithSamples();
    Asked.clear();
    IniKeyAskedHook = NoteAsked;
    ASSERT_TRUE(ReadConfig(ini));
    BoardSettings.data_dir = temp.dir.string() + "/";
    ReadSecurityConfig();
    LoadFidoSettings();
    ReadFeedsConfig();
    ReadInserterConfig();
    ReadGatewaySettings();
    ReadModerationConfig();
    SetUpQuizAndLeague();
    SetUpZuraviradTables();
    SetUpHangmanWords();
    LoadActivityPubConfig();
    LoadBoardLinkConfig();
    SetUpConsole(kConsoleDefault);
    IniKeyAskedHook = nullptr;
    FinishInserterWrites();

    std::set<std::string> sections;
    for (const auto& [section, key] : Asked) {
        sections.insert(section);
        EXPECT_TRUE(IsKnownIniKey(section, key)) << "[" << section << "] " << key;
    }
    // Every set-up was reached, those of the sections with suffixes too.
    for (const char* name :
         {"system",    "network",      "tls",     "viewdata",    "security",   "backup",
          "fido",      "fido.link.1",  "feeds",   "inserter",    "moderation", "quiz",
          "zuravirad", "hangman",      "league",  "activitypub", "orvlink",    "orvlink.link.1",
          "console",   "door.fortune", "serial.1"})
        EXPECT_EQ(sections.count(name), 1u) << name;
    EXPECT_FALSE(IsKnownIniKey("system", "telnet_port"));
    EXPECT_FALSE(IsKnownIniKey("netwrok", "telnet_port"));

    ResetFidoSettings();
    ResetFeeds();
    ResetModerationSettings();
    ResetBoardLinks();
    GatewayBoards.clear();
    QuizLeagueSettings = QuizLeagueSettingsData{};
    ZuraviradSettings = ZuraviradSettingsData{};
    HangmanSettings = HangmanSettingsData{};
}

}  // namespace
