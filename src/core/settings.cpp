// The board settings: ReadConfig and ReadSecurityConfig fill BoardSettings, the daily time
// table, the doors and the serial lines from the ini once at start-up. Integers keep the low
// 32 bits of what the ini reader gives; only max_nodes, qwk_max, keep, start_page and
// telesoftware are clamped, and a port outside 0-65535 is 0 (off); every other value is kept
// as read. What the board can't use is reported by settings_check.cpp, not here.
#include "core/settings.h"

#include <cstdio>
#include <filesystem>

#include "core/ini.h"
#include "core/page_number.h"
#include "core/text.h"

// ReadConfig has to run before ReadSecurityConfig, which takes both the ini path and the data
// folder from here.
BoardSettingsData BoardSettings;
std::map<std::string, int64_t> DailyTimeTable;
std::vector<DoorDef> DoorDefs;
std::vector<SerialLine> SerialLines;

namespace {

// Going through uint32_t drops the high bits, so 4294967297 becomes 1 and 2147483648 becomes
// -2147483648. The clamps see the value after this step.
int32_t LowBits(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// Reads from whichever section was selected last, so every reader below selects its section before
// calling this.
int32_t Int(const char* key, int32_t def) {
    return LowBits(IniInt(key, def));
}

std::string Folder(const char* key, const char* def) {
    return EnsureTrailingSeparator(IniString(key, def));
}

// A page setting that isn't a choosable page number (ParsePageNumber) falls back.
int32_t PageSetting(const char* key, const char* def, int32_t fallback) {
    // The default text covers a missing key and the fallback covers unusable text. The two can
    // differ: without a telesoftware key "700" is parsed, while a value that isn't a page number
    // gives 0, no page.
    int page = ParsePageNumber(IniString(key, def));
    return page < 0 ? fallback : page;
}

void ReadSystemSection(BoardSettingsData& s) {
    SelectIniSection("system");
    s.name = IniString("name", "Orvik BBS");
    s.sysop = IniString("sysop", "Sysop");
    s.location = IniString("location", "");
    s.hostname = IniString("hostname", "localhost");
    s.data_dir = Folder("data_dir", "data");
    s.pages_dir = Folder("pages_dir", "pages");
    s.screens_dir = Folder("screens_dir", "screens");
    s.files_dir = Folder("files_dir", "files");
    s.bulletins_dir = Folder("bulletins_dir", "bulletins");
    s.max_nodes = Int("max_nodes", 32);
    s.idle_minutes = Int("idle_minutes", 10);
    s.new_user_level = Int("new_user_level", 20);
    s.guest = Int("guest", 1);
    s.start_page = PageSetting("start_page", "100", 0x100);
    s.log_days = Int("log_days", 30);
    s.qwk_id = IniString("qwk_id", "");
    s.qwk_max = Int("qwk_max", 2000);
    // There is no upper limit here, while max_nodes is held at both ends: 0 becomes 1 and 100
    // becomes 64.
    if (s.qwk_max < 10) s.qwk_max = 10;
    if (s.max_nodes < 1) s.max_nodes = 1;
    if (s.max_nodes > 64) s.max_nodes = 64;
}

void ReadNetworkSection(BoardSettingsData& s) {
    SelectIniSection("network");
    s.bind = IniString("bind", "");
    // Ports go through IniPort rather than Int because cutting to 32 bits first could turn an
    // out-of-range number into a valid port: 4294969619 would come out as 2323.
    s.telnet_port = IniPort("telnet_port", 2323);
    s.raw_port = IniPort("raw_port", 2324);
    s.viewdata_port = IniPort("viewdata_port", 6502);
    s.minitel_port = IniPort("minitel_port", 3615);
    s.http_port = IniPort("http_port", 8080);
    s.ssh_port = IniPort("ssh_port", 2222);
    s.rlogin_port = IniPort("rlogin_port", 5130);
    s.gopher_port = IniPort("gopher_port", 7070);
    s.finger_port = IniPort("finger_port", 7979);
    s.nntp_port = IniPort("nntp_port", 1119);
    s.pop3_port = IniPort("pop3_port", 1110);
    s.smtp_port = IniPort("smtp_port", 2525);
    s.irc_port = IniPort("irc_port", 6667);
    s.web_sysop = Int("web_sysop", 1);
}

void ReadTlsAndViewdataSections(BoardSettingsData& s) {
    SelectIniSection("tls");
    s.key = IniString("key", "");
    s.cert = IniString("cert", "");
    s.nntps_port = IniPort("nntps_port", 5563);
    s.pop3s_port = IniPort("pop3s_port", 1995);
    s.smtps_port = IniPort("smtps_port", 2465);
    s.ircs_port = IniPort("ircs_port", 6697);
    s.gemini_port = IniPort("gemini_port", 1965);
    s.plain_passwords = Int("plain_passwords", 1);
    s.telnets_port = IniPort("telnets_port", 992);
    s.https_port = IniPort("https_port", 8443);

    SelectIniSection("viewdata");
    s.responses = Int("responses", 1);
    s.telesoftware = PageSetting("telesoftware", "700", 0);
}

void ReadTimeSection() {
    // Keys are stored as text, so "20" and "020" are separate entries, while a key repeated in the
    // same spelling overwrites the earlier value.
    DailyTimeTable.clear();
    if (SelectIniSection("time")) {
        RewindIniKeys();
        while (NextIniKey()) DailyTimeTable[IniKeyName()] = ParseIniInt(IniKeyValue());
    }
    // Also applies when the section exists but holds no keys.
    if (DailyTimeTable.empty()) DailyTimeTable["0"] = 60;
}

// The caller has selected the section and checked its five-character "door." prefix. The id keeps
// the case of the file, so [door.Chess] gives "Chess", which is also the name shown when none is
// set.
DoorDef ReadDoor(const std::string& section) {
    DoorDef door;
    door.id = section.substr(5);
    door.name = IniString("name", door.id);
    door.command = IniString("command", "");
    door.args = IniString("args", "");
    door.dir = IniString("dir", "");
    door.level = Int("level", 20);
    door.type = LowerAscii(IniString("type", "stdio"));
    door.desc = IniString("desc", "");
    return door;
}

SerialLine ReadSerialLine() {
    SerialLine line;
    line.port = IniString("port", "");
    line.baud = Int("baud", 9600);
    line.mode = LowerAscii(IniString("mode", "ansi"));
    line.modem = Int("modem", 0);
    line.init = IniString("init", "ATZ");
    return line;
}

// Doors and serial lines come in file order; two sections of one name both read the first.
void ReadDoorAndSerialSections() {
    DoorDefs.clear();
    SerialLines.clear();
    // All names are gathered before any section is selected, so that selecting one can't disturb
    // the walk through the sections.
    std::vector<std::string> names;
    RewindIniSections();
    while (NextIniSection()) names.push_back(IniSectionName());
    for (const std::string& name : names) {
        std::string lower = LowerAscii(name);
        // The prefix matches in any case, and a name shorter than the prefix fails the comparison.
        if (lower.compare(0, 5, "door.") == 0) {
            SelectIniSection(name);
            DoorDef door = ReadDoor(name);
            // A door without a command is left out, as is a serial line without a port below.
            if (!door.command.empty()) DoorDefs.push_back(std::move(door));
        } else if (lower.compare(0, 7, "serial.") == 0) {
            SelectIniSection(name);
            SerialLine line = ReadSerialLine();
            if (!line.port.empty()) SerialLines.push_back(std::move(line));
        }
    }
}

}  // namespace

bool ReadConfig(const std::string& path) {
    BoardSettings.iniPath = path;
    // With an error code, status doesn't throw. A file that exists but can't be examined isn't
    // reported as not_found, so the default text is not written over it.
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::directory)
        WriteDefaultConfig(path);
    // Failing here leaves every setting but iniPath as it was.
    if (!OpenIni(path)) {
        std::printf("Orvik: can't read %s\n", path.c_str());
        std::fflush(stdout);
        return false;
    }
    ReadSystemSection(BoardSettings);
    ReadNetworkSection(BoardSettings);
    ReadTlsAndViewdataSections(BoardSettings);
    ReadTimeSection();
    ReadDoorAndSerialSections();
    CloseIni();
    return true;
}

void ReadSecurityConfig() {
    BoardSettingsData& s = BoardSettings;
    // A missing file or section gives every key its default, so nothing is set twice.
    OpenIni(s.iniPath);
    SelectIniSection("security");
    s.max_connects = Int("max_connects", 15);
    s.autoban_minutes = Int("autoban_minutes", 60);
    s.login_fails = Int("login_fails", 8);
    s.allow = IniString("allow", "127.0.0.1,::1");
    s.account_fails = Int("account_fails", 10);
    s.max_per_address = Int("max_per_address", 4);
    s.max_web = Int("max_web", 24);
    s.login_minutes = Int("login_minutes", 5);
    SelectIniSection("backup");
    s.backup_hour = Int("hour", 4);
    s.backup_keep = Int("keep", 7);
    // data_dir already ends in a separator, so "data/" gives "data/backups/". A folder set in the
    // ini is taken as written, not placed under data_dir.
    s.backup_folder = EnsureTrailingSeparator(IniString("folder", s.data_dir + "backups"));
    CloseIni();
    if (s.backup_keep <= 0) s.backup_keep = 1;
}

// The time table is left empty here, without the "0" entry that ReadTimeSection adds;
// DailyMinutesForLevel then answers 60 by itself.
void ResetBoardSettings() {
    BoardSettings = BoardSettingsData{};
    DailyTimeTable.clear();
    DoorDefs.clear();
    SerialLines.clear();
}

int64_t DailyMinutesForLevel(int64_t level) {
    bool found = false;
    int64_t bestLevel = 0, minutes = 60;
    // The map is sorted as text, "100" before "20", so the whole table is scanned. With 10=30,
    // 20=60 and 90=0, level 50 skips 90 and gets 60 from entry 20. The found flag lets a first
    // entry of level 0 or below count although bestLevel starts at 0. Of two keys with the same
    // number, the first in text order stays.
    for (const auto& [key, value] : DailyTimeTable) {
        int64_t entryLevel = ParseIniInt(key);
        if (entryLevel > level || (found && entryLevel <= bestLevel)) continue;
        found = true;
        bestLevel = entryLevel;
        minutes = value;
    }
    return minutes;
}
