// The board's settings, read once at start-up from the ini file and only read afterwards.
// ReadConfig fills [system], [network], [tls], [viewdata], [time], [door.ID] and [serial.N];
// ReadSecurityConfig fills [security] and [backup]. Each field is named by its ini key.
// Folder settings end with "/" unless empty, so file names are appended directly.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DoorDef {
    std::string id, name, command, args, dir;
    int32_t level = 20;
    std::string type = "stdio", desc;
};

struct SerialLine {
    std::string port;
    int32_t baud = 9600;
    std::string mode = "ansi";
    int32_t modem = 0;
    std::string init = "ATZ";
};

struct BoardSettingsData {
    std::string iniPath = "orvik.ini";
    // [system]
    std::string name = "Orvik BBS", sysop = "Sysop", location, hostname = "localhost";
    std::string data_dir = "data/", pages_dir = "pages/", screens_dir = "screens/",
                files_dir = "files/", bulletins_dir = "bulletins/";
    int32_t max_nodes = 32, idle_minutes = 10, new_user_level = 20, guest = 1;
    int32_t start_page = 0x100, log_days = 30;
    std::string qwk_id;
    int32_t qwk_max = 2000;
    // [network]
    std::string bind;
    int32_t telnet_port = 2323, raw_port = 2324, viewdata_port = 6502, minitel_port = 3615,
            http_port = 8080, ssh_port = 2222, rlogin_port = 5130, gopher_port = 7070,
            finger_port = 7979, nntp_port = 1119, pop3_port = 1110, smtp_port = 2525,
            irc_port = 6667, web_sysop = 1;
    // [tls]
    std::string key, cert;
    int32_t nntps_port = 5563, pop3s_port = 1995, smtps_port = 2465, ircs_port = 6697,
            gemini_port = 1965, plain_passwords = 1, telnets_port = 992, https_port = 8443;
    // [viewdata]
    int32_t responses = 1, telesoftware = 0x700;
    // [security]
    int32_t max_connects = 15, autoban_minutes = 60, login_fails = 8;
    std::string allow = "127.0.0.1,::1";
    int32_t account_fails = 10, max_per_address = 4, max_web = 24, login_minutes = 5;
    // [backup]
    int32_t backup_hour = 4, backup_keep = 7;
    std::string backup_folder = "data/backups/";
};

extern BoardSettingsData BoardSettings;
// [time]: level (the key as written) -> minutes a day.
extern std::map<std::string, int64_t> DailyTimeTable;
extern std::vector<DoorDef> DoorDefs;
extern std::vector<SerialLine> SerialLines;

// Reads the ini at path (writing the default text first when it is missing). False after
// printing "Orvik: can't read <path>".
bool ReadConfig(const std::string& path);
// [security] and [backup]; never fails.
void ReadSecurityConfig();
// Back to the built-in defaults (tests).
void ResetBoardSettings();
// Minutes a day for a level: the [time] entry with the highest level (the key as a number)
// not above it, 60 when none applies; 0 means no limit.
int64_t DailyMinutesForLevel(int64_t level);
