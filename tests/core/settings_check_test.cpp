// The ini check: a table of lines the board can't use and the line each gives, the sections
// with suffixes and named keys that are not unknown, and the default text, whose every
// setting and sample is known.
#include "core/settings_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/ini.h"
#include "support/temp_folder.h"

namespace {

// Each test writes its ini text to a file in its own temporary folder and compares the complete
// list of lines that CheckIniFile returns for it.
class SettingsCheckTest : public ::testing::Test {
  protected:
    TempFolder folder_;
    std::string path_;
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no file is written to a
        // path without a folder.
        ASSERT_FALSE(folder_.path.empty());
        path_ = folder_.path + "/orvik.ini";
    }
    // The problems of the text, the file's path written as "ini".
    std::vector<std::string> Problems(const std::string& text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the check reads it. Binary mode keeps the CR and LF bytes as given, which
        // the line-counting case needs. Opening it again replaces the former text, so one test can
        // call this many times.
        std::ofstream(path_, std::ios::binary) << text;
        std::vector<std::string> lines = CheckIniFile(path_);
        for (std::string& line : lines)
            if (line.rfind(path_, 0) == 0) line = "ini" + line.substr(path_.size());
        return lines;
    }
};

// Each message must name the line, the key as it was written and the value or behaviour that
// results, so the table also records how the board reads bad values. A change to a clamp or a
// fallback has to be made here as well.
TEST_F(SettingsCheckTest, EachLineTheBoardCantUseGivesOneLineSayingWhatIsUsed) {
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        // Numbers, with the clamps of the settings.
        {"[system]\nmax_nodes = lots\n",
         "ini line 2: [system] max_nodes = \"lots\" isn't a number: 1 is used"},
        {"[system]\nmax_nodes = 100\n",
         "ini line 2: [system] max_nodes = \"100\" is more than 64: 64 is used"},
        {"[system]\nqwk_max = 5\n",
         "ini line 2: [system] qwk_max = \"5\" is less than 10: 10 is used"},
        {"[system]\nidle_minutes = 12abc\n",
         "ini line 2: [system] idle_minutes = \"12abc\" isn't a number: 12 is used"},
        {"[system]\nguest =\n", "ini line 2: [system] guest = \"\" isn't a number: 0 is used"},
        {"[backup]\nkeep = 0\n", "ini line 2: [backup] keep = \"0\" is less than 1: 1 is used"},
        {"[feeds]\nstories = 50\n",
         "ini line 2: [feeds] stories = \"50\" is more than 20: 20 is used"},
        {"[time]\n20 = lots\n", "ini line 2: [time] 20 = \"lots\" isn't a number: 0 is used"},
        {"[time]\nabc = 5\n", "ini line 2: [time] \"abc\" isn't a level: it counts as level 0"},
        // Pages.
        {"[system]\nstart_page = 99\n",
         "ini line 2: [system] start_page = \"99\" isn't a page number (100-8FF): 100 is used"},
        {"[viewdata]\ntelesoftware = 9\n",
         "ini line 2: [viewdata] telesoftware = \"9\" isn't a page number (100-8FF, or 0 for "
         "none): 0 (none) is used"},
        // Ports: out of 1-65535 a listener is off and a link can't be called.
        {"[network]\nhttp_port = eighty\n",
         "ini line 2: [network] http_port = \"eighty\" isn't a number: the listener is off"},
        {"[network]\nrlogin_port = 70000\n",
         "ini line 2: [network] rlogin_port = \"70000\" isn't a port (1-65535): the listener is "
         "off"},
        {"[tls]\nhttps_port = -443\n",
         "ini line 2: [tls] https_port = \"-443\" isn't a port (1-65535): the listener is off"},
        {"[network]\ntelnet_port = 2323 ; telnet\n",
         "ini line 2: [network] telnet_port = \"2323 ; telnet\" isn't a number: port 2323 is "
         "used"},
        {"[fido]\nbinkp_port = 99999\n",
         "ini line 2: [fido] binkp_port = \"99999\" isn't a port (1-65535): the listener is off"},
        {"[fido.link.1]\nport = 0\n",
         "ini line 2: [fido.link.1] port = \"0\" isn't a port (1-65535): the link can't be "
         "called"},
        {"[orvlink.link.2]\nport = 70000\n",
         "ini line 2: [orvlink.link.2] port = \"70000\" isn't a port (1-65535): the link can't "
         "be called"},
        // Words: any other acts as the first.
        {"[moderation]\naction = holdd\n",
         "ini line 2: [moderation] action = \"holdd\" isn't mask, hold or reject: mask is used"},
        {"[serial.1]\nport = /dev/ttyS0\nmode = vt100\n",
         "ini line 3: [serial.1] mode = \"vt100\" isn't ansi, viewdata or minitel: ansi is used"},
        {"[door.x]\ntype = pipe\n",
         "ini line 2: [door.x] type = \"pipe\" isn't stdio or socket: stdio is used"},
        {"[console]\nscreen = on\n",
         "ini line 2: [console] screen = \"on\" isn't yes or no: no is used"},
        // Schedule lines.
        {"[schedule]\nevent1 = 03:30, daily, bakup\n",
         "ini line 2: [schedule] event1 = \"03:30, daily, bakup\": it names no action (backup, "
         "fido, message, logoff, vacuum, feeds, pages, inserter, badges, league or run): the "
         "event is dropped"},
        {"[schedule]\nnightly = 25:00, daily, backup\n",
         "ini line 2: [schedule] nightly = \"25:00, daily, backup\": 25:00 isn't a time of day "
         "(HH:MM, or :MM for every hour): the event never runs"},
        {"[schedule]\ne = :75, hourly, badges\n",
         "ini line 2: [schedule] e = \":75, hourly, badges\": :75 isn't a time of day (HH:MM, or "
         ":MM for every hour): the event never runs"},
        {"[schedule]\ne = 3.30, daily, backup\n",
         "ini line 2: [schedule] e = \"3.30, daily, backup\": 3.30 isn't HH:MM: it runs at "
         "03:00"},
        {"[schedule]\ne = 03:30, vacuum\n",
         "ini line 2: [schedule] e = \"03:30, vacuum\": it isn't time, days, action: the event "
         "is dropped"},
        {"[schedule]\ne = 03:30, mon, frii, backup\n",
         "ini line 2: [schedule] e = \"03:30, mon, frii, backup\": frii isn't a day (sun to sat, "
         "or daily, weekdays, weekends, hourly): the event runs on its other days"},
        {"[schedule]\ne = 03:30, sundays, backup\n",
         "ini line 2: [schedule] e = \"03:30, sundays, backup\": sundays isn't a day (sun to "
         "sat, or daily, weekdays, weekends, hourly): the event never runs"},
        // Other boards of the gateway.
        {"[gateway]\nbbs1 = Another Board, bbs.example.net\n",
         "ini line 2: [gateway] bbs1 = \"Another Board, bbs.example.net\" isn't name, host, "
         "port: the board is left out"},
        {"[gateway]\nbbs1 = A, b.example, telnet, utf8\n",
         "ini line 2: [gateway] bbs1 = \"A, b.example, telnet, utf8\" has a port that isn't a "
         "number: 23 is used"},
        {"[gateway]\nbbs1 = A, b.example, 70000\n",
         "ini line 2: [gateway] bbs1 = \"A, b.example, 70000\" has a port outside 1-65535: 23 "
         "is used"},
        // TLS files that are not used.
        {"[tls]\nkey = my.pem\ncert = auto\n",
         "ini line 2: [tls] key = \"my.pem\" isn't used: with cert = auto both are the data "
         "folder's tls-key.pem and tls-cert.pem (made when missing)"},
        {"[tls]\nkey = AUTO\ncert = c.pem\n",
         "ini line 3: [tls] cert = \"c.pem\" isn't used: with key = auto both are the data "
         "folder's tls-key.pem and tls-cert.pem (made when missing)"},
        {"[tls]\nkey = auto\n",
         "ini line 2: [tls] key = \"auto\" isn't used: cert is empty or missing, so there is no "
         "TLS"},
        // Unknown, repeated and misplaced.
        {"[netwrok]\ntelnet_port = 23\n",
         "ini line 1: [netwrok] isn't a section the board reads: its keys are ignored"},
        {"[ system ]\nname = x\n",
         "ini line 1: [ system ] isn't a section the board reads: its keys are ignored"},
        {"[network]\ntelnet_prot = 23\n",
         "ini line 2: telnet_prot isn't a key of [network]: it is ignored"},
        {"[feeds]\nsport1 = 300, 30, https://x, X\n",
         "ini line 2: sport1 isn't a key of [feeds]: it is ignored"},
        {"[orvlink.link.31]\nhost = x\n",
         "ini line 1: [orvlink.link.31] isn't read (links are [orvlink.link.1] to "
         "[orvlink.link.30]): its keys are ignored"},
        {"[system]\nmax_nodes = 8\nMax_Nodes = 16\n",
         "ini line 3: [system] Max_Nodes is set again: line 2's value is used"},
        {"[system]\nname = A\n[System]\nname = lots\n",
         "ini line 3: [System] comes again: its keys are ignored (the one of line 1 is read)"},
        {"name = early\n[system]\n",
         "ini line 1: name = \"early\" stands before the first section: it is ignored"},
        // Lines are counted as an editor counts them: CR LF, CR, LF, blanks and comments.
        {"; a comment\r\n\r\n[system]\r\r\nmax_nodes = x\n",
         "ini line 5: [system] max_nodes = \"x\" isn't a number: 1 is used"},
    };
    // The result must be exactly one line. A key under an unknown or repeated section therefore
    // must not add a complaint of its own.
    for (const Case& c : cases)
        EXPECT_EQ(Problems(c.text), std::vector<std::string>{c.line}) << c.text;
}

TEST_F(SettingsCheckTest, SuffixesNamedKeysAndGoodValuesAreNotReported) {
    // These are the near misses of the table above. Names and words match in either case, a
    // gateway board's name may hold a comma, since host and port are found after it, and an hour
    // may have one digit. Port 0 is fine for a listener, though not for a link. Under [time] the
    // keys are levels, so -5 is accepted, and level 10 may even stand twice where a repeated
    // setting would be reported.
    EXPECT_EQ(Problems("[Door.Games]\nname = G\ncommand = x\ntype = Socket\nlevel = 20\n"
                       "[serial.2]\nport = /dev/x\nmode = Viewdata\n"
                       "[fido.link.7]\naddress = 1:2/3\nport = 24554\n"
                       "[fido.areas]\nANY_TAG = general\n[fido.fileareas]\nT = f\n"
                       "[feeds]\nnewsBBC = 300, 30, https://x, X\nweather2 = 350, 60, 1, 2, P\n"
                       "[gateway]\nmyboard = A, b, 23\nb2 = Name, with comma, h, 2323, UTF8\n"
                       "[orvlink.link.30]\nhost = h\nport = 2626\n"
                       "[schedule]\nevent1 = 03:30, sun, vacuum\nevent4 = :00, hourly, badges\n"
                       "event5 = 3:05, mon, wed, fri, message, Hello, all\n"
                       "[time]\n10 = 30\n-5 = 10\n10 = 40\n"
                       "[network]\ntelnet_port = 0\nssh_port = +2222\nbind =\n"
                       "[viewdata]\ntelesoftware = 0\n[system]\nstart_page = 1ff\n"),
              std::vector<std::string>{});
    // The key and cert pair is reported only when the two disagree: both auto, in either case, or
    // both naming files is fine.
    EXPECT_EQ(Problems("[tls]\nkey = auto\ncert = Auto\n"), std::vector<std::string>{});
    EXPECT_EQ(Problems("[tls]\nkey = k.pem\ncert = c.pem\n"), std::vector<std::string>{});
    EXPECT_EQ(Problems(""), std::vector<std::string>{});
    // A file that can't be read has nothing to say (ReadConfig says it can't read it).
    EXPECT_EQ(CheckIniFile(folder_.path + "/missing.ini"), std::vector<std::string>{});
}

// The list stops after kIniProblemsListed problems and one last line counts the rest, so a wholly
// wrong file can't flood the reader.
TEST_F(SettingsCheckTest, AFloodOfLinesIsCutShortWithACount) {
    std::string text = "[system]\n";
    for (int i = 0; i < 60; ++i) text += "k" + std::to_string(i) + " = 1\n";
    std::vector<std::string> lines = Problems(text);
    // This has to stop the test on failure, because the lines below take the first and last
    // element, which an empty list doesn't have.
    ASSERT_EQ(lines.size(), kIniProblemsListed + 1);
    EXPECT_EQ(lines[0], "ini line 2: k0 isn't a key of [system]: it is ignored");
    // The 60 problems less the 10 counted here leave 50 listed, so this text has to change
    // together with kIniProblemsListed.
    EXPECT_EQ(lines.back(), "ini: 10 more lines the board can't use");
}

// The default text as written, and with every sample that stands commented out taken in,
// holds only keys the board reads and values they take.
TEST_F(SettingsCheckTest, TheDefaultTextAndItsSamplesAreAllKnown) {
    const std::string& text = DefaultConfigText();
    // The text is checked as it stands first, so a failure here lies in an active line and not in
    // a sample.
    EXPECT_EQ(Problems(text), std::vector<std::string>{});
    std::istringstream in(text);
    std::string uncommented;
    // Counts the lines that were uncommented, to prove at the end that the patterns below still
    // find samples.
    int samples = 0;
    for (std::string line; std::getline(in, line);) {
        // "; key = value", "; key =" and "; [section]" are samples; other comments are prose
        // (the line forms "eventN = time, days, ..." among them).
        const size_t eq = line.find(" =");
        // The name starts at index 2, after "; ", and its first character outside the set must be
        // the space of " =". In "; max_nodes = 8" both positions are 11, so it is a sample. In ";
        // eventN = time" the capital N at 7 comes before the " =" at 8, so the line is taken as
        // prose. A sample key written with capitals would be passed over in the same way.
        const bool key = line.rfind("; ", 0) == 0 && eq != std::string::npos &&
                         line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_", 2) == eq;
        // The test for "; [" comes first, so back() is never called on an empty line.
        const bool header = line.rfind("; [", 0) == 0 && line.back() == ']';
        if (key || header) {
            // Dropping the two characters "; " leaves the line as a user would have it after
            // uncommenting it.
            uncommented += line.substr(2) + "\n";
            ++samples;
        } else {
            // Other lines are kept in their places, so each uncommented key falls under the
            // section that stands above it in the text.
            uncommented += line + "\n";
        }
    }
    // Without this floor the test would still pass if the comment style changed and no sample was
    // recognized any more.
    EXPECT_GT(samples, 50);
    // Repeated keys and sections are problems too, so a sample must not set again what an active
    // line or another sample of its section already sets, except where repeats are accepted, as
    // under [time].
    EXPECT_EQ(Problems(uncommented), std::vector<std::string>{});
}

}  // namespace
