// FidoNet addresses read and written, the [fido] settings, and the nodelist look-ups the
// netmail screens make.
#include "fidonet/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "support/temp_db.h"

namespace {

// Rows that must fail still list the address they leave behind. Once a text has both ":" and "/",
// its numbers are written to the output before the result is decided, so "2:1/-1" returns false
// and gives 2, 1, -1, 0.
TEST(FidoAddressTest, ParsesTheTextForms) {
    struct Case {
        const char* text;
        bool ok;
        FidoAddress want;
    } cases[] = {
        {"21:1/100", true, {21, 1, 100, 0}},
        {"21:1/100.5@fidonet", true, {21, 1, 100, 5}},
        {"  21:1/1  ", true, {21, 1, 1, 0}},
        {"2:250/1.0", true, {2, 250, 1, 0}},
        {"1:/", true, {1, 0, 0, 0}},
        {"21:1/100.-3", true, {21, 1, 100, -3}},
        {"+3:4/5", true, {3, 4, 5, 0}},
        {"2:250/1/9.9", true, {2, 250, 1, 0}},  // a second "/" ends the node part
        {"2:25x0/1y", true, {2, 25, 1, 0}},     // digits up to the first other character
        {"0:1/1", false, {0, 1, 1, 0}},         // zone 0
        {"-2:1/1", false, {-2, 1, 1, 0}},
        {"2:-1/1", false, {2, -1, 1, 0}},
        {"2:1/-1", false, {2, 1, -1, 0}},
        {"abc:def/ghi", false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // No row expects a 9, so a part that the parser leaves unwritten shows up as a mismatch,
        // in the failing rows too.
        FidoAddress a{9, 9, 9, 9};
        EXPECT_EQ(ParseFidoAddress(c.text, a), c.ok) << c.text;
        // The point is printed on its own because the formatted text leaves out a point of 0.
        EXPECT_TRUE(FidoAddressEquals(a, c.want))
            << c.text << " gave " << FormatFidoAddress(a) << " point " << a.point;
    }
}

// The last two texts show that the "@" part is cut off before the separators are looked for:
// "2:250@/1" becomes "2:250", which has no "/" left.
TEST(FidoAddressTest, TextWithoutColonOrSlashLeavesTheAddressAlone) {
    for (const char* text : {"21/1", "21:1", "", "   ", "home", "@2:250/1", "2:250@/1"}) {
        // Four different values, so that a swapped part would be noticed as well as an overwritten
        // one.
        FidoAddress a{7, 6, 5, 4};
        EXPECT_FALSE(ParseFidoAddress(text, a)) << text;
        EXPECT_TRUE(FidoAddressEquals(a, FidoAddress{7, 6, 5, 4})) << text;
    }
}

// Only a point of 0 is left out of the text. A negative point is written, and must survive being
// parsed again.
TEST(FidoAddressTest, FormatsAndComparesAllFourParts) {
    EXPECT_EQ(FormatFidoAddress({21, 1, 100, 0}), "21:1/100");
    EXPECT_EQ(FormatFidoAddress({21, 1, 100, 7}), "21:1/100.7");
    EXPECT_EQ(FormatFidoAddress({21, 1, 100, -3}), "21:1/100.-3");
    EXPECT_EQ(FormatFidoAddress({1, 0, 0, 0}), "1:0/0");
    FidoAddress back;
    ASSERT_TRUE(ParseFidoAddress(FormatFidoAddress({21, 1, 100, -3}), back));
    EXPECT_TRUE(FidoAddressEquals(back, {21, 1, 100, -3}));
    EXPECT_TRUE(FidoAddressEquals({2, 250, 1, 5}, {2, 250, 1, 5}));
    // From here each pair differs in a single part: point, node, net, then zone. A comparison that
    // forgot one of them would fail on its line.
    EXPECT_FALSE(FidoAddressEquals({2, 250, 1, 5}, {2, 250, 1, 0}));
    EXPECT_FALSE(FidoAddressEquals({2, 250, 1, 0}, {2, 250, 2, 0}));
    EXPECT_FALSE(FidoAddressEquals({2, 250, 1, 0}, {2, 251, 1, 0}));
    EXPECT_FALSE(FidoAddressEquals({2, 250, 1, 0}, {3, 250, 1, 0}));
}

TEST(FidoAddressTest, OverLongNumbersWrapWithoutFault) {
    FidoAddress a;
    // The result isn't checked, since it depends on the sign of the wrapped node number. What
    // counts is that the zone and net before it stay right.
    ParseFidoAddress("1:2/99999999999999999999999999", a);  // wraps: the sign is whatever it gives
    EXPECT_EQ(a.zone, 1);
    EXPECT_EQ(a.net, 2);
    // Leading spaces and a sign are accepted, and reading stops at the "x". Text without digits
    // gives 0.
    EXPECT_EQ(FidoNumber("  -12x"), -12);
    EXPECT_EQ(FidoNumber(""), 0);
}

// The settings and links are globals, so they are reset both before and after each test. Otherwise
// one test's ini file would decide what the next one sees.
class FidoFilesTest : public ::testing::Test {
  protected:
    TempDb temp;
    // Must stay below temp: members are initialised in the order they are declared, and this one
    // copies from it.
    const std::filesystem::path dir = temp.dir;
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        ResetFidoSettings();
    }
    void TearDown() override { ResetFidoSettings(); }
    // Replaces the file on each call. The stream is a temporary, so it is closed and its text
    // written out by the end of the statement, before a loader opens the file.
    void WriteIni(const std::string& text) {
        BoardSettings.iniPath = (dir / "orvik.ini").string();
        std::ofstream(BoardSettings.iniPath) << text;
    }
};

TEST_F(FidoFilesTest, SettingsTurnFidoNetOnOnlyForAValidAddress) {
    // Section and key are in mixed case and the address has spaces around it and a domain behind
    // it. The loaded address must come out as plain "21:1/100".
    WriteIni(
        "[system]\nname = Test\n[FIDO]\nAddress =  21:1/100@fidonet \nnetmail_level = 70\n"
        "crash = 0\n");
    LoadFidoSettings();
    EXPECT_TRUE(FidoSettings.on);
    EXPECT_EQ(FidoSettings.address, "21:1/100");
    EXPECT_TRUE(FidoAddressEquals(FidoSettings.own, {21, 1, 100, 0}));
    EXPECT_EQ(FidoSettings.netmail_level, 70);
    EXPECT_EQ(FidoSettings.crash, 0);

    // Each load follows one that set other values, so the checks also prove that netmail_level
    // returns from 70 to 50 and crash from 0 to 1 when the keys are absent.
    for (const char* ini : {"[fido]\naddress = 0:1/1\n", "[fido]\naddress =\n", "[system]\n"}) {
        WriteIni(ini);
        LoadFidoSettings();
        EXPECT_FALSE(FidoSettings.on) << ini;
        EXPECT_EQ(FidoSettings.address, "") << ini;
        EXPECT_EQ(FidoSettings.netmail_level, 50) << ini;
        EXPECT_EQ(FidoSettings.crash, 1) << ini;
    }
    // A file that can't be opened counts as FidoNet being off, not as an error.
    BoardSettings.iniPath = (dir / "missing.ini").string();
    LoadFidoSettings();
    EXPECT_FALSE(FidoSettings.on);
}

TEST_F(FidoFilesTest, NodelistSearchByNetAddressAndText) {
    ASSERT_TRUE(temp.Open());
    EXPECT_EQ(NodelistCount(), 0);  // the table is there before any import
    // Starts with three rows to show that a search without matches empties the vector it is given.
    std::vector<NodelistRow> hits(3);
    EXPECT_EQ(SearchNodelist("york", hits, 15), 0);
    EXPECT_TRUE(hits.empty());
    // Net 2:250 with 20 nodes (inserted out of order), 2:251/1 and 1:250/1 beside it.
    auto add = [](int64_t z, int64_t n, int64_t o, const std::string& sysop,
                  const std::string& name, const std::string& place, const std::string& host) {
        EXPECT_TRUE(ExecSql(
            "INSERT INTO nodelist(addr, zone, net, node, kind, name, location, sysop, flags, "
            "host) VALUES(:a, :z, :n, :o, '', :nm, :l, :s, 'CM', :h)",
            {{":a", std::to_string(z) + ":" + std::to_string(n) + "/" + std::to_string(o)},
             {":z", z},
             {":n", n},
             {":o", o},
             {":nm", name},
             {":l", place},
             {":s", sysop},
             {":h", host}}));
    };
    // Inserted from 20 down to 1, so the ascending order expected below can't come from the order
    // of insertion.
    for (int64_t o = 20; o >= 1; --o) add(2, 250, o, "Op " + std::to_string(o), "BBS", "Leeds", "");
    add(2, 251, 1, "Ann Yorke", "North", "Hull", "bbs.example:24556");
    add(1, 250, 1, "Bob", "New York BBS", "Albany", "ny.example");
    add(2, 250, 0, "Cy", "Host", "Yorkshire", "");  // the net's host entry, node 0

    EXPECT_EQ(NodelistCount(), 23);
    // A net without a node lists the net from its host entry on. With a limit of 15 that is nodes
    // 0 to 14, in numeric order: sorted as text, 2:250/10 would come before 2:250/2.
    EXPECT_EQ(SearchNodelist(" 2:250/ ", hits, 15), 15);
    EXPECT_EQ(hits.front().addr, "2:250/0");
    EXPECT_EQ(hits.back().addr, "2:250/14");
    EXPECT_EQ(hits[3].sysop, "Op 3");

    // The point is dropped and the node matched whole, so nodes 10 to 19 aren't found with node 1.
    EXPECT_EQ(SearchNodelist("2:250/1.4", hits, 15), 1);
    EXPECT_EQ(hits[0].addr, "2:250/1");
    EXPECT_EQ(SearchNodelist("2:250/1@fidonet", hits, 1), 1);
    EXPECT_EQ(SearchNodelist("3:1/1", hits, 15), 0);

    // Sysop, name or place, in address order.
    EXPECT_EQ(SearchNodelist("york", hits, 15), 3);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].addr, "1:250/1");
    EXPECT_EQ(hits[1].addr, "2:250/0");
    EXPECT_EQ(hits[2].addr, "2:251/1");
    EXPECT_EQ(SearchNodelist("york", hits, 2), 2);
    // Quotes in the text are only text.
    EXPECT_EQ(SearchNodelist("x' OR 1=1 --", hits, 15), 0);
    // Blank text finds nothing; it doesn't list the whole table.
    EXPECT_EQ(SearchNodelist("   ", hits, 15), 0);

    int64_t port = 0;
    // The point 3 plays no part in the look-up, and "bbs.example:24556" is split into host and
    // port.
    EXPECT_EQ(NodeBinkpHost({2, 251, 1, 3}, port), "bbs.example");
    EXPECT_EQ(port, 24556);
    EXPECT_EQ(NodeBinkpHost({1, 250, 1, 0}, port), "ny.example");
    // A host without a port gives 24554, replacing the 24556 left in the variable by the call
    // before.
    EXPECT_EQ(port, 24554);
    // A node listed without a host and a node that isn't listed both give an empty host.
    EXPECT_EQ(NodeBinkpHost({2, 250, 5, 0}, port), "");
    EXPECT_EQ(NodeBinkpHost({9, 9, 9, 0}, port), "");
}

// B stands before a in the file and must stay first. The section "fido.linker" lacks the second
// dot and so is no link, and "fido.areas" between the links doesn't end the search for more.
TEST_F(FidoFilesTest, LinkSectionsAreReadInFileOrderAndBadOnesLeftOut) {
    WriteIni(
        "[fido]\naddress = 2:250/10\n[FIDO.LINK.B]\naddress = 2:250/1.5@fidonet\n"
        "host = hub.example\nport = 24555\n[fido.areas]\nA = B\n[fido.link.x]\n"
        "address = home\n[fido.link.a]\naddress = 1:2/3\n[fido.linker]\naddress = 9:9/9\n");
    LoadFidoSettings();
    ASSERT_EQ(FidoLinks.size(), 2u);
    EXPECT_EQ(FidoLinks[0].addressText, "2:250/1.5");
    EXPECT_EQ(FidoLinks[0].host, "hub.example");
    EXPECT_EQ(FidoLinks[0].port, 24555);
    EXPECT_EQ(FidoLinks[1].addressText, "1:2/3");
    EXPECT_EQ(FidoLinks[1].host, "");
    EXPECT_EQ(FidoLinks[1].port, 24554);
    const auto lines = CaughtLog::Lines();
    // A section left out is reported in the log, so that a mistyped address can be found.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "fido: [fido.link.x] has no address: left out"),
              lines.end());
    ResetFidoSettings();
    EXPECT_TRUE(FidoLinks.empty());
}

}  // namespace
