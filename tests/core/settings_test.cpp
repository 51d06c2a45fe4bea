/*
 * Checks how ini text turns into the global settings: BoardSettings, DailyTimeTable, DoorDefs and
 * SerialLines. A test writes its text with Read, which runs ReadConfig and then
 * ReadSecurityConfig, and compares the globals; tests about a missing or unreadable file call
 * these two directly. The globals outlive a test, so the fixture resets them before and after it.
 * Several reads in one test have no reset between them, so those checks also show that a read
 * replaces what the one before it left.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ini.h"
#include "support/temp_folder.h"

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    // Lives until after TearDown, so CloseIni runs while the folder still exists.
    TempFolder folder_;
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body; with an empty path the ini
        // would be written to the root folder.
        ASSERT_FALSE(folder_.path.empty());
        dir_ = folder_.path;
        path_ = dir_ + "/orvik.ini";
        ResetBoardSettings();
    }
    void TearDown() override {
        CloseIni();
        ResetBoardSettings();
    }
    // Writes the ini text and reads both parts of the settings from it.
    void Read(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ReadConfig opens it. Each call truncates the text of the last one.
        std::ofstream(path_, std::ios::binary) << text;
        ASSERT_TRUE(ReadConfig(path_));
        // Takes no path of its own: it works from the iniPath that ReadConfig has stored, so it
        // has to come second.
        ReadSecurityConfig();
    }
    std::string dir_, path_;
};

// The default text sets values that differ from the built-in defaults in the next test: key is
// "auto" here and empty there, and the time table has four rows instead of one.
TEST_F(SettingsTest, MissingFileIsWrittenFromTheDefaultTextAndRead) {
    ASSERT_TRUE(ReadConfig(path_));
    ReadSecurityConfig();
    EXPECT_TRUE(std::filesystem::is_regular_file(path_));
    const BoardSettingsData& s = BoardSettings;
    EXPECT_EQ(s.iniPath, path_);
    EXPECT_EQ(s.name, "Orvik BBS");
    EXPECT_EQ(s.location, "Somewhere, UK");
    EXPECT_EQ(s.key, "auto");
    EXPECT_EQ(s.cert, "auto");
    EXPECT_EQ(s.data_dir, "data/");
    EXPECT_EQ(s.bulletins_dir, "bulletins/");
    EXPECT_EQ(s.max_nodes, 32);
    // Page numbers are held as the value of their hex digits, so page 100 is 0x100, not 100.
    EXPECT_EQ(s.start_page, 0x100);
    EXPECT_EQ(s.telesoftware, 0x700);
    EXPECT_EQ(s.qwk_id, "");
    EXPECT_EQ(s.bind, "");
    EXPECT_EQ(s.telnet_port, 2323);
    EXPECT_EQ(s.irc_port, 6667);
    EXPECT_EQ(s.https_port, 8443);
    EXPECT_EQ(s.gemini_port, 1965);
    EXPECT_EQ(s.allow, "127.0.0.1,::1");
    EXPECT_EQ(s.login_minutes, 5);
    EXPECT_EQ(s.backup_hour, 4);
    EXPECT_EQ(s.backup_keep, 7);
    EXPECT_EQ(s.backup_folder, "data/backups/");
    EXPECT_EQ(DailyTimeTable,
              (std::map<std::string, int64_t>{{"10", 30}, {"20", 60}, {"50", 120}, {"90", 0}}));
    EXPECT_TRUE(DoorDefs.empty());  // the samples stand commented out
    EXPECT_TRUE(SerialLines.empty());
}

TEST_F(SettingsTest, EmptyFileGivesTheBuiltInDefaults) {
    // An empty file that exists is not replaced by the default text; location would otherwise be
    // "Somewhere, UK".
    Read("");
    const BoardSettingsData& s = BoardSettings;
    EXPECT_EQ(s.location, "");
    EXPECT_EQ(s.key, "");
    EXPECT_EQ(s.hostname, "localhost");
    EXPECT_EQ(s.pages_dir, "pages/");
    EXPECT_EQ(s.qwk_max, 2000);
    EXPECT_EQ(s.web_sysop, 1);
    EXPECT_EQ(s.plain_passwords, 1);
    EXPECT_EQ(s.responses, 1);
    EXPECT_EQ(s.max_connects, 15);
    EXPECT_EQ(s.backup_folder, "data/backups/");
    // Without [time] entries the table gets one row, level 0 with 60 minutes, which serves level 0
    // and level 100 alike.
    EXPECT_EQ(DailyTimeTable, (std::map<std::string, int64_t>{{"0", 60}}));
    EXPECT_EQ(DailyMinutesForLevel(0), 60);
    EXPECT_EQ(DailyMinutesForLevel(100), 60);
}

TEST_F(SettingsTest, ValuesAreReadAndFoldersGetASeparator) {
    Read(
        "[System]\n"
        "name = Night Owl\n"
        "data_dir = /srv/owl\n"
        "files_dir = C:\\files\\\n"
        "screens_dir =\n"
        "log_days = 0\n"
        "[network]\n"
        "telnet_port = 0\n"
        "ssh_port = -22\n"
        "http_port = 4294967319\n"
        "bind = 10.0.0.1\n");
    const BoardSettingsData& s = BoardSettings;
    EXPECT_EQ(s.name, "Night Owl");
    EXPECT_EQ(s.data_dir, "/srv/owl/");
    // A value already ending in a backslash gets no second separator.
    EXPECT_EQ(s.files_dir, "C:\\files\\");
    // Stays empty: a slash added here would name the root folder.
    EXPECT_EQ(s.screens_dir, "");
    EXPECT_EQ(s.log_days, 0);
    EXPECT_EQ(s.telnet_port, 0);
    EXPECT_EQ(s.ssh_port, 0);   // no port: off, and advertised nowhere
    EXPECT_EQ(s.http_port, 0);  // not its low 32 bits (23)
    EXPECT_EQ(s.bind, "10.0.0.1");
    // No [backup] folder is given, so it is built from data_dir after that got its slash.
    EXPECT_EQ(s.backup_folder, "/srv/owl/backups/");
}

// A port outside 0-65535 is off, in [network] and [tls] alike, so nothing tries or shows it.
TEST_F(SettingsTest, PortsOutsideTheirRangeAreOff) {
    // The first element is spelled as std::pair because the list's type is deduced from it; the
    // others can then be bare braces. 70000 must give 0 and not 4464, its low 16 bits, while
    // "8080x" counts by its leading digits.
    for (auto [value, expected] : {std::pair{"1", 1},
                                   {"65535", 65535},
                                   {"0", 0},
                                   {"65536", 0},
                                   {"70000", 0},
                                   {"-1", 0},
                                   {"eighty", 0},
                                   {"8080x", 8080}}) {
        Read(std::string("[network]\nrlogin_port = ") + value + "\n[tls]\nhttps_port = " + value +
             "\n");
        EXPECT_EQ(BoardSettings.rlogin_port, expected) << value;
        EXPECT_EQ(BoardSettings.https_port, expected) << value;
    }
}

TEST_F(SettingsTest, ClampsAndPageNumbers) {
    struct Case {
        const char* value;
        int32_t maxNodes;
    };
    // The value is held between 1 and 64; "abc" has no digits, reads as 0 and is raised to 1 as
    // well.
    for (const Case& c : {Case{"0", 1}, Case{"-5", 1}, Case{"1", 1}, Case{"64", 64}, Case{"65", 64},
                          Case{"1000", 64}, Case{"abc", 1}}) {
        Read(std::string("[system]\nmax_nodes = ") + c.value + "\n");
        EXPECT_EQ(BoardSettings.max_nodes, c.maxNodes) << c.value;
    }
    // Here only a lower bound of 10 is checked: 5 and -1 are raised to it, 11 passes.
    for (auto [value, expected] : {std::pair{"5", 10}, {"10", 10}, {"-1", 10}, {"11", 11}}) {
        Read(std::string("[system]\nqwk_max = ") + value + "\n");
        EXPECT_EQ(BoardSettings.qwk_max, expected) << value;
    }
    struct Page {
        const char* value;
        int32_t start, telesoftware;
    };
    // A page is three hex digits in either case. A first digit of 1 or 8 is taken, 0 and 9 are
    // refused, and so are two or four digits. A refused value falls back to 0x100 for start_page
    // but to 0 for telesoftware.
    for (const Page& p :
         {Page{"1FF", 0x1FF, 0x1FF}, Page{"1ff", 0x1FF, 0x1FF}, Page{"8Fa", 0x8FA, 0x8FA},
          Page{"100", 0x100, 0x100}, Page{"99", 0x100, 0}, Page{"900", 0x100, 0},
          Page{"1000", 0x100, 0}, Page{"10", 0x100, 0}, Page{"0", 0x100, 0}, Page{"0FF", 0x100, 0},
          Page{"1G0", 0x100, 0}, Page{"page", 0x100, 0}, Page{"", 0x100, 0}}) {
        Read(std::string("[system]\nstart_page = ") + p.value +
             "\n[viewdata]\ntelesoftware = " + p.value + "\n");
        EXPECT_EQ(BoardSettings.start_page, p.start) << p.value;
        EXPECT_EQ(BoardSettings.telesoftware, p.telesoftware) << p.value;
    }
}

TEST_F(SettingsTest, DailyTimeLookups) {
    Read(
        "[time]\n"
        "10 = 30\n"
        "20 = 60\n"
        "50 = 120\n"
        "90 = 0\n"
        "20 = 75\n");
    // Five lines give four rows, since level 20 stands twice.
    EXPECT_EQ(DailyTimeTable.size(), 4u);
    EXPECT_EQ(DailyTimeTable["20"], 75);  // the later line wins
    struct Case {
        int64_t level, minutes;
    };
    // The row with the highest level not above the caller's counts: 49 finds row 20 and gets 75,
    // 95 finds row 90 and gets 0. Below the lowest row, as with 5 and -3, the answer is 60, which
    // no row of this table holds.
    for (const Case& c : {Case{15, 30}, Case{5, 60}, Case{95, 0}, Case{10, 30}, Case{49, 75},
                          Case{50, 120}, Case{89, 120}, Case{-3, 60}})
        EXPECT_EQ(DailyMinutesForLevel(c.level), c.minutes) << c.level;

    Read("[time]\n; nothing but a comment\n");
    EXPECT_EQ(DailyTimeTable, (std::map<std::string, int64_t>{{"0", 60}}));
}

TEST_F(SettingsTest, DoorsAndSerialLines) {
    Read(
        "[door.nocommand]\n"
        "name = Nothing\n"
        "[Door.Games]\n"
        "command = doors/games\n"
        "type = Socket\n"
        "level = 50\n"
        "[door.x]\n"
        "command = first\n"
        "args = @NODE@ @DROPFILE@\n"
        "desc = the first\n"
        "[serial.1]\n"
        "baud = 2400\n"
        "[door.x]\n"
        "command = second\n"
        "[SERIAL.7]\n"
        "port = /dev/ttyS0\n"
        "mode = VIEWDATA\n"
        "[serials]\n"
        "port = /dev/ttyS1\n"
        "[serial.2]\n"
        "port = /dev/ttyUSB0\n"
        "baud = 1200\n"
        "modem = 1\n"
        "init = AT&F\n");
    // Four door sections give three doors: the one without a command is left out, and each
    // [door.x] makes its own entry. The prefix matches in any case, but the id keeps its spelling.
    ASSERT_EQ(DoorDefs.size(), 3u);
    EXPECT_EQ(DoorDefs[0].id, "Games");
    // Without a name line the id stands in.
    EXPECT_EQ(DoorDefs[0].name, "Games");
    EXPECT_EQ(DoorDefs[0].type, "socket");
    EXPECT_EQ(DoorDefs[0].level, 50);
    EXPECT_EQ(DoorDefs[0].args, "");
    for (size_t i = 1; i < 3; ++i) {  // both read from the first [door.x]
        EXPECT_EQ(DoorDefs[i].id, "x");
        EXPECT_EQ(DoorDefs[i].command, "first");
        EXPECT_EQ(DoorDefs[i].args, "@NODE@ @DROPFILE@");
        EXPECT_EQ(DoorDefs[i].desc, "the first");
        EXPECT_EQ(DoorDefs[i].type, "stdio");
        EXPECT_EQ(DoorDefs[i].level, 20);
    }
    // [serial.1] has no port and [serials] lacks the dot, so neither makes a line. The others keep
    // the order of the file, 7 before 2.
    ASSERT_EQ(SerialLines.size(), 2u);
    EXPECT_EQ(SerialLines[0].port, "/dev/ttyS0");
    EXPECT_EQ(SerialLines[0].mode, "viewdata");
    EXPECT_EQ(SerialLines[0].baud, 9600);
    EXPECT_EQ(SerialLines[0].modem, 0);
    EXPECT_EQ(SerialLines[0].init, "ATZ");
    EXPECT_EQ(SerialLines[1].port, "/dev/ttyUSB0");
    EXPECT_EQ(SerialLines[1].baud, 1200);
    EXPECT_EQ(SerialLines[1].modem, 1);
    EXPECT_EQ(SerialLines[1].init, "AT&F");
    EXPECT_EQ(SerialLines[1].mode, "ansi");
}

TEST_F(SettingsTest, SecurityAndBackup) {
    Read(
        "[system]\n"
        "data_dir = store\n"
        "[security]\n"
        "max_connects = 3\n"
        "allow = 10.0.0.0/8\n"
        "login_minutes = 2\n"
        "[backup]\n"
        "hour = -1\n"
        "keep = 0\n");
    const BoardSettingsData& s = BoardSettings;
    EXPECT_EQ(s.max_connects, 3);
    EXPECT_EQ(s.allow, "10.0.0.0/8");
    EXPECT_EQ(s.login_minutes, 2);
    EXPECT_EQ(s.login_fails, 8);
    // A negative hour is kept as it is, while keep is raised to at least 1.
    EXPECT_EQ(s.backup_hour, -1);
    EXPECT_EQ(s.backup_keep, 1);
    EXPECT_EQ(s.backup_folder, "store/backups/");

    Read("[backup]\nkeep = -4\nfolder = /var/backups/orvik\n");
    EXPECT_EQ(BoardSettings.backup_keep, 1);
    EXPECT_EQ(BoardSettings.backup_folder, "/var/backups/orvik/");

    // Without a readable file every setting keeps its default.
    BoardSettings.iniPath = dir_ + "/missing.ini";
    // Planted so that the 15 below can only come from ReadSecurityConfig putting the default back.
    BoardSettings.max_connects = 99;
    ReadSecurityConfig();
    EXPECT_EQ(BoardSettings.max_connects, 15);
    EXPECT_EQ(BoardSettings.backup_folder, "data/backups/");
    // Unlike ReadConfig, ReadSecurityConfig doesn't create a missing file.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing.ini"));
}

TEST_F(SettingsTest, UnreadableFileIsReportedAndNothingIsSet) {
    std::string folder = dir_ + "/a-folder";
    std::filesystem::create_directory(folder);
    BoardSettings.name = "unchanged";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ReadConfig(folder));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Orvik: can't read " + folder + "\n");
    EXPECT_EQ(BoardSettings.name, "unchanged");
    // The path is stored even when the read fails.
    EXPECT_EQ(BoardSettings.iniPath, folder);
}

}  // namespace
