// The Minitel service without a network: pages sent in Videotex byte for byte, the character
// table, the keypad and function keys, the history and the caller start.
#include "teletext/minitel.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "teletext/minitel_output.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

const std::string kFixture = std::string(ORVIK_SOURCE_DIR) + "/tests/teletext/fixtures/minitel.tti";

class MinitelTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    Node* node = nullptr;

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ClearPageStore();
        BoardSettings.name = "Orvik Test Board";
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 9, 5, 0));
        ASSERT_GT(ReadTtiFile(kFixture), 0);
        for (int64_t number : {0x100, 0x102, 0x220}) Add(number, "page " + std::to_string(number));
        Add(0x300, "three a");
        Add(0x300, "three b");
        SortPageStore();
        node = &h.Open(kConnMinitel, "10.0.0.7", "minitel");
    }
    void TearDown() override {
        ClearPageStore();
        SetTestNowSeconds(-1);
    }
    static void Add(int64_t number, const std::string& text) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, CountSubpages(number));
        WriteTextToPage(p, 1, 0, text);
    }
    // What the node has sent since the last call.
    std::string Take() {
        std::string out = NodeHarness::Pending(*node);
        node->outLen = node->outSent = 0;
        return out;
    }
    void Keys(const std::string& bytes) {
        for (unsigned char b : bytes) MinitelKeypad(*node, b);
    }
    // The text of the last status line in the output, spaces on the right taken off.
    static std::string Status(const std::string& out) {
        const size_t at = out.rfind("\x1f\x40\x41");
        if (at == std::string::npos) return "(none)";
        std::string text = out.substr(at + 3);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
};

// The rows of a send, each from its cursor move on.
std::vector<std::string> SplitRows(const std::string& out) {
    std::vector<std::string> rows;
    for (size_t at = out.find('\x1f'); at != std::string::npos;) {
        const size_t next = out.find('\x1f', at + 1);
        rows.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return rows;
}

std::string Padded(const std::string& head, size_t visible) {
    return head + std::string(40 - visible, ' ');
}

// The fixture page 250: mosaics, separated mosaics, flash, a double-height row (the row under
// it not sent), a pound sign and a background; its second subpage French with an e acute.
TEST_F(MinitelTest, APageGoesOutInVideotexByteForByte) {
    node->page = 0x250;
    ShowMinitelPage(*node);
    const std::string out = Take();
    ASSERT_EQ(out.substr(0, 2), "\x0c\x14");
    const std::vector<std::string> rows = SplitRows(out);
    ASSERT_EQ(rows.size(), 25u);  // screen rows 1-24 and the status line
    // Red mosaics 5 and j and a mosaic space, separated from column 5, then white text.
    EXPECT_EQ(rows[0], Padded("\x1f\x41\x41 \x0e\x1b\x41"
                              "5j \x1bZ 5 \x0f\x1bGA",
                              8));
    EXPECT_EQ(rows[1], Padded("\x1f\x42\x41 \x1bHFlash \x1bIsteady", 13));
    // The double-height row: the upper screen row blank, the text on the lower one; page row
    // 4 ("not sent") is not sent at all.
    EXPECT_EQ(rows[2], Padded("\x1f\x43\x41", 0));
    EXPECT_EQ(rows[3], Padded("\x1f\x44\x41 \x1bMBig", 4));
    EXPECT_EQ(out.find("not sent"), std::string::npos);
    EXPECT_EQ(rows[4], Padded("\x1f\x45\x41Price \x19#5", 8));
    // A new red background goes out in front of the space it starts at.
    EXPECT_EQ(rows[5], Padded("\x1f\x46\x41 \x1bQ   Text", 8));
    for (size_t i = 6; i < 24; ++i)
        EXPECT_EQ(rows[i], Padded(std::string("\x1f") + static_cast<char>(0x41 + i) + "A", 0));
    EXPECT_EQ(rows[24], Padded("\x1f\x40\x41Orvik Test Boa  250 1/2  09:05", 30).substr(0, 42));
    EXPECT_EQ(Var(*node, "subs"), "2");
    EXPECT_EQ(Var(*node, "link1"), std::to_string(0x220));

    node->subpage = 1;
    ShowMinitelPage(*node);
    EXPECT_EQ(SplitRows(Take())[0], Padded("\x1f\x41\x41"
                                           "caf\x19\x42\x65",
                                           4));

    // A subpage the store no longer has (a reload took it away) shows, and counts as, the first.
    node->subpage = 7;
    ShowMinitelPage(*node);
    EXPECT_EQ(node->subpage, 0);
    EXPECT_EQ(Status(Take()), "Orvik Test Boa  250 1/2  09:05");
}

TEST_F(MinitelTest, DoubleHeightOnTheLastRowIsANormalRow) {
    TeletextPage page;
    ClearPage(page, 0x300, 0);
    WriteTextToPage(page, 23, 1, "Low");
    SetCell(page, 24, 0, 0x0D);
    WriteTextToPage(page, 24, 1, "End");
    SendMinitelPage(*node, page, "s");
    const std::vector<std::string> rows = SplitRows(Take());
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[22], Padded("\x1f\x57\x41 Low", 4));
    EXPECT_EQ(rows[23], Padded("\x1f\x58\x41 \x1bMEnd", 4));
}

TEST_F(MinitelTest, CharactersGoOutInG0OrThroughSs2) {
    struct Case {
        char32_t ch;
        const char* bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'~', "~"},
        {U'£', "\x19#"},
        {U'←', "\x19,"},
        {U'↓', "\x19/"},
        {U'÷', "\x19\x38"},
        {U'½', "\x19="},
        {U'à', "\x19\x41\x61"},
        {U'è', "\x19\x41\x65"},
        {U'é', "\x19\x42\x65"},
        {U'ç', "\x19\x4b\x63"},
        {U'—', "-"},
        {U'‖', "|"},
        {U'■', "#"},
        {U'ü', "?"},
        {0x7F, "?"},
        {0x0A, "?"},
    };
    for (const Case& c : cases) {
        PutMinitelChar(*node, c.ch);
        EXPECT_EQ(Take(), c.bytes) << static_cast<uint32_t>(c.ch);
    }
}

TEST_F(MinitelTest, TheStatusLineFillsColumnsOneTo39) {
    ShowMinitelStatus(*node, "é" + std::string(50, 'x'));
    EXPECT_EQ(Take(), "\x1f\x40\x41\x19\x42\x65" + std::string(38, 'x'));
    ShowMinitelStatus(*node, "ok");
    EXPECT_EQ(Take(), "\x1f\x40\x41ok" + std::string(37, ' '));
}

// Keys from page 100 (history empty); where each sequence ends up.
TEST_F(MinitelTest, TheKeypadAndFunctionKeys) {
    struct Case {
        const char* name;
        std::string keys;
        int64_t page, subpage;
        std::string typed, status;
    };
    const std::string sep = "\x13";
    const Case cases[] = {
        {"three digits go at once", "250", 0x250, 0, "", "Orvik Test Boa  250 1/2  09:05"},
        {"999 waits", "999", 0x100, 0, "999", "Page: 999   (ENVOI)"},
        {"ENVOI on 999", "999\r", 0x100, 0, "", "Page 999 ?"},
        {"hex letters wait silently", "1FF", 0x100, 0, "1FF", "Page: 1   (ENVOI)"},
        {"then ENVOI", "1ff\r", 0x1FF, 0, "", "Page 1FF indisponible / not here"},
        {"a letter first is dropped", "F", 0x100, 0, "", "(none)"},
        {"a fourth digit", "9990", 0x100, 0, "999", "Page: 999   (ENVOI)"},
        {"SOMMAIRE", "250" + sep + "F", 0x100, 0, "", "Orvik Test Boa  100  09:05"},
        {"GUIDE", sep + "D", 0x102, 0, "", "Orvik Test Boa  102  09:05"},
        {"green link", "2502\r", 0x220, 0, "", "Orvik Test Boa  220  09:05"},
        {"no red link on 100", "1\r", 0x100, 0, "", "Page: 1   (ENVOI)"},
        {"5 is SUITE", "2505\r", 0x250, 1, "", "Orvik Test Boa  250 2/2  09:05"},
        {"SUITE on the last, the status cut at 39", "250" + sep + "H" + sep + "H", 0x250, 1, "",
         "Fin de page - Orvik Test Boa  250 2/2"},
        {"RETOUR subpage", "250" + sep + "H" + sep + "B", 0x250, 0, "",
         "Orvik Test Boa  250 1/2  09:05"},
        {"RETOUR history", "250300" + sep + "B" + sep + "B", 0x100, 0, "",
         "Orvik Test Boa  100  09:05"},
        {"RETOUR with no history", sep + "B", 0x100, 0, "", "(none)"},
        {"RETOUR keeps the digits", "2" + sep + "B", 0x100, 0, "2", "Page: 2   (ENVOI)"},
        {"CORRECTION by DEL", "99\x7f", 0x100, 0, "9", "Page: 9"},
        {"CORRECTION by BS", "9\x08\x08", 0x100, 0, "", "Page:"},
        {"ANNULATION", "99" + sep + "E", 0x100, 0, "", "Orvik Test Boa  100  09:05"},
        {"SEP and a digit", sep + "5", 0x100, 0, "", "(none)"},
        {"bit 7 taken off", "\x93\xc6", 0x100, 0, "", "Orvik Test Boa  100  09:05"},
        {"REPETITION", sep + "C", 0x100, 0, "", "Orvik Test Boa  100  09:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->page = 0x100;
        node->subpage = 0;
        node->typedDigits.clear();
        node->pageHistory.clear();
        node->vars.clear();
        ShowMinitelPage(*node);
        Take();
        Keys(c.keys);
        EXPECT_EQ(node->page, c.page);
        EXPECT_EQ(node->subpage, c.subpage);
        EXPECT_EQ(node->typedDigits, c.typed);
        EXPECT_EQ(Status(Take()), c.status);
        EXPECT_FALSE(node->hangingUp);
    }
}

TEST_F(MinitelTest, TheHistoryKeepsFiftyOneEntriesAndRetourWalksIt) {
    node->page = 0x100;
    for (int i = 0; i < 60; ++i) GoToMinitelPage(*node, 0x200 + i);
    EXPECT_EQ(node->pageHistory.size(), 204u);  // 51 entries of four characters
    EXPECT_EQ(node->pageHistory.substr(0, 8), "23A,239,");
    GoToMinitelPage(*node, 0x23B);  // the same page: nothing remembered
    EXPECT_EQ(node->pageHistory.substr(0, 4), "23A,");
    GoToMinitelPage(*node, 0x900);  // outside the range: nothing at all
    EXPECT_EQ(node->page, 0x23B);
    MinitelFunctionKey(*node, 'B');
    EXPECT_EQ(node->page, 0x23A);
    EXPECT_EQ(node->pageHistory.substr(0, 4), "239,");
}

TEST_F(MinitelTest, AnUnavailablePageKeepsTheScreenAndTheVariables) {
    node->page = 0x250;
    ShowMinitelPage(*node);
    Take();
    TeletextPage& guarded = PageStore.emplace_back();
    ClearPage(guarded, 0x400, 0);
    guarded.accessLevel = 50;
    GoToMinitelPage(*node, 0x400);
    const std::string out = Take();
    EXPECT_EQ(out.find('\x0c'), std::string::npos);
    EXPECT_EQ(Status(out), "Page 400 indisponible / not here");
    EXPECT_EQ(node->page, 0x400);
    EXPECT_EQ(Var(*node, "subs"), "2");
}

TEST_F(MinitelTest, ACallerStartsOnTheStartPageAndSaysGoodbye) {
    StartMinitelCaller(*node);
    EXPECT_EQ(node->handle, "minitel");
    EXPECT_EQ(node->level, kLevelGuest);
    EXPECT_EQ(node->state, kStateTeletext);
    EXPECT_EQ(node->page, 0x100);
    EXPECT_EQ(Status(Take()), "Orvik Test Boa  100  09:05");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM callers WHERE user = 0 AND name = '(minitel)' "
                       "AND iface = 'minitel'"),
              1);
    bool logged = false;
    for (const std::string& line : CaughtLog::Lines())
        logged |= line.find(": Minitel caller from 10.0.0.7") != std::string::npos;
    EXPECT_TRUE(logged);
    Keys("\x13I");
    EXPECT_EQ(Status(Take()), "Au revoir - Orvik Test Board");
    EXPECT_TRUE(node->hangingUp);
    Keys("250\x13\x46");  // keys after goodbye go nowhere
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(node->page, 0x100);
}

}  // namespace
