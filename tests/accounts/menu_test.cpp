/*
 * Drives the main menu and the screens it leads to by calling their functions directly on a node,
 * then reads the node's fields, variables and pending output. Key tests swap the screen table's
 * show functions for a recorder, so a key leaves just a state number behind. Drawing tests call
 * the real show functions and compare the text or the raw bytes. Output piles up in the node until
 * a test empties it, so each check depends on the buffer having been taken before it. The network
 * switch and the recorded state are globals, which the fixture resets around each test.
 */
#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "accounts/main_menu.h"
#include "accounts/stats_screens.h"
#include "federation/board_network.h"
#include "terminal/listeners.h"

namespace {
// Every screen entered through GoToState is noted instead of shown.
int64_t shownState = -1;
// GoToState must have set node.state before it calls the row's show function, as the new state is
// read from the node here.
void NoteShow(Node& node) {
    shownState = node.state;
}

class MenuTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // No screen has the number -1, so finding it after a key means that no screen was entered.
        shownState = -1;
    }
    void TearDown() override {
        // Tests switch this global on for themselves. Left on, it would add the @ item to the
        // menus of later tests and break their item counts.
        BoardNetworkOn = false;
        AccountsTest::TearDown();
    }
    // Once this has run, GoToState draws nothing. A test that also wants output has to call the
    // show function itself, as the log-off test does with ShowLogOffQuestion.
    void NoteAllScreens() {
        for (auto& row : ScreenTable) row.show = NoteShow;
    }
    // Setting both counters to 0 throws away what was pending, so the next call returns just what
    // was written in between. Colours are gone from the result; tests that compare wire bytes read
    // NodeHarness::Pending instead.
    static std::string TakeOutput(Node& node) {
        std::string out = Plain(NodeHarness::Pending(node));
        node.outLen = node.outSent = 0;
        return out;
    }
};

TEST_F(MenuTest, EveryKeyLeadsToItsState) {
    NoteAllScreens();
    struct Case {
        const char* key;
        int64_t state;
    } cases[] = {{"T", 14}, {"t", 14}, {"M", 15}, {"N", 23}, {"E", 24}, {"C", 28},
                 {"P", 29}, {"O", 31}, {"V", 33}, {"B", 37}, {"F", 38}, {"D", 49},
                 {"S", 61}, {"R", 46}, {"A", 69}, {"J", 59}, {"K", 86}, {"X", 88},
                 {"Z", 91}, {"G", 12}, {"q", 12}, {"W", 11}, {"L", 11}, {"U", 11}};
    Node& node = Caller(0, "");
    for (const Case& c : cases) {
        // The key before has moved the node to another state, so each case starts again from the
        // main menu, state 10.
        node.state = 10;
        shownState = -1;
        HandleMainMenuKey(node, c.key);
        EXPECT_EQ(shownState, c.state) << c.key;
    }
}

TEST_F(MenuTest, KeysThatShowAScreenOrDependOnTheCaller) {
    NoteAllScreens();
    Node& node = Caller(AddUser("Ann"), "Ann");

    HandleMainMenuKey(node, "t");
    // T leads to a viewer screen, and the handler also notes the state to go back to from there.
    EXPECT_EQ(node.viewerReturn, 10);

    node.state = 10;
    HandleMainMenuKey(node, "Y");
    // Y draws its screen straight away instead of entering a state: the node is left in state 0,
    // and "next" holds the state that follows, 10 for the menu.
    EXPECT_EQ(node.state, 0);
    EXPECT_EQ(Var(node, "next"), "10");
    node.state = 10;
    HandleMainMenuKey(node, "I");
    EXPECT_EQ(Var(node, "next"), "10");

    for (const char* key : {"?", "ENTER", "h"}) {
        // Starting in state 12 without the "menu" variable proves that the handler itself goes to
        // 10 and sets the variable, which asks for the whole menu even for an expert.
        node.state = 12;
        node.vars.erase("menu");
        shownState = -1;
        HandleMainMenuKey(node, key);
        EXPECT_EQ(shownState, 10) << key;
        EXPECT_EQ(Var(node, "menu"), "1") << key;
    }

    // Not shown, not obeyed: @ with the network off, ! below level 90, unknown keys.
    for (const char* key : {"@", "!", "9", "F5", ""}) {
        shownState = -1;
        HandleMainMenuKey(node, key);
        EXPECT_EQ(shownState, -1) << key;
    }
    // The same two keys that were ignored above now work: @ once the network is on, ! once the
    // level reaches 90.
    BoardNetworkOn = true;
    HandleMainMenuKey(node, "@");
    EXPECT_EQ(shownState, 112);
    node.level = 90;
    HandleMainMenuKey(node, "!");
    EXPECT_EQ(shownState, 76);
}

TEST_F(MenuTest, TheItemsFollowTheCallerAndTheForm) {
    Node& node = Caller(AddUser("Ann"), "Ann");
    // The last two arguments are the unread mail count and the count of new alerts. A count of 0
    // leaves the label bare, without "(0 new)".
    std::vector<MenuItem> text = MainMenuItems(node, false, 0, 0);
    ASSERT_EQ(text.size(), 23u);
    EXPECT_EQ(text[3].label, "Private mail");
    EXPECT_EQ(text[22].key, "G");

    text = MainMenuItems(node, false, 3, 2);
    EXPECT_EQ(text[3].label, "Private mail (3 new)");
    EXPECT_EQ(text[21].label, "Following (2 new)");

    BoardNetworkOn = true;
    node.level = 90;
    text = MainMenuItems(node, false, 0, 0);
    // 23 items for everybody, plus @ for the network and ! for level 90. They are added at the
    // end, so the indexes of the others stay the same.
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[23].key, "@");
    EXPECT_EQ(text[24].key, "!");
    // The RIPscrip form: no @ button and no alert count.
    std::vector<MenuItem> rip = MainMenuItems(node, true, 3, 2);
    // Without @ the list is 23 + 1 long, and ! moves up from index 24 to 23.
    ASSERT_EQ(rip.size(), 24u);
    EXPECT_EQ(rip[3].label, "Private mail (3 new)");
    EXPECT_EQ(rip[21].label, "Following");
    EXPECT_EQ(rip[23].key, "!");
}

TEST_F(MenuTest, AnItemTakesItsWidthOrHalfTheScreen) {
    Node& node = Caller(0, "");
    // " [T] " takes 5 columns and the label 19, which makes 24, so 12 blanks fill the item up to
    // 36.
    PrintMenuItem(node, "T", "Teletext & videotex", 36);
    EXPECT_EQ(TakeOutput(node), " [T] Teletext & videotex" + std::string(12, ' '));
    // On 40 columns the width asked for gives way to 19, one less than half the screen: 5 for the
    // key and 14 of the label. A shorter label is padded to the same 19, so two items still line
    // up side by side.
    node.cols = 40;
    PrintMenuItem(node, "T", "Teletext & videotex", 36);
    EXPECT_EQ(TakeOutput(node), " [T] Teletext & vid");
    PrintMenuItem(node, "W", "Who's online", 36);
    EXPECT_EQ(TakeOutput(node), " [W] Who's online  ");
}

TEST_F(MenuTest, TheTextMenuCountsUnreadMailAndEndsWithThePrompt) {
    const int64_t ann = AddUser("Ann");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO mail(touser, subject, isread) VALUES(:u, 's', 0)", {{":u", ann}}));
    // This message is read already and must not be counted, so the menu says 3 and not 4.
    ASSERT_TRUE(
        ExecSql("INSERT INTO mail(touser, subject, isread) VALUES(:u, 's', 1)", {{":u", ann}}));
    Node& node = Caller(ann, "Ann");
    node.level = 90;
    BoardNetworkOn = true;
    node.notices.push_back("|13* A notice *");
    ShowMainMenu(node);
    const std::string out = TakeOutput(node);
    EXPECT_NE(out.find("[E] Private mail (3 new)"), std::string::npos);
    // G and @ share the last row but one; ! is alone on the last.
    auto item = [](const std::string& text) { return text + std::string(36 - text.size(), ' '); };
    // Items are laid out two to a row, 25 of them here, so the last row holds one item. It is
    // padded to 36 like the others.
    EXPECT_NE(out.find(item(" [Z] Following") + "\r\n" + item(" [G] Goodbye (log off)") +
                       item(" [@] The Orvlink (linked BBSes)") + "\r\n" + item(" [!] Sysop menu") +
                       "\r\n ? on most screens shows what its keys do.\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("* A notice *"), std::string::npos);
    // Drawing the menu also delivers the waiting notices and takes them off the node, so they
    // aren't shown again on the next redraw.
    EXPECT_TRUE(node.notices.empty());
    EXPECT_EQ(node.state, 10);
    EXPECT_EQ(node.step, kStepKey);
    // The variable keeps the prompt with its colour codes and the time placeholder unfilled; the
    // time is put in when the prompt is drawn.
    EXPECT_EQ(Var(node, "prompt"), "|08[|07@TIMELEFT@|08] |14Main |08» |15");
}

TEST_F(MenuTest, AKeptMenuIsTheBytesAFreshDrawGivesForEveryTerminalAndCount) {
    const int64_t ann = AddUser("Ann");
    Node& node = Caller(ann, "Ann");
    // The wire bytes of a redraw: once kept, then drawn afresh with nothing kept.
    auto redraw = [&](bool fresh) {
        // Dropping what is kept forces a real draw, which gives the bytes that the kept copy is
        // measured against.
        if (fresh) ForgetKeptMainMenus();
        ShowMainMenu(node);
        // Read without Plain, since a wrong colour or cursor sequence in the kept copy would be
        // lost in the plain text.
        std::string out = NodeHarness::Pending(node);
        node.outLen = node.outSent = 0;
        return out;
    };
    struct Case {
        int64_t family, charset, ansi, colourMode, cols, connKind;
    } cases[] = {
        {kFamilyAnsi, kCharsetUtf8, 1, kColourTrue, 80, kConnTelnet},
        {kFamilyAnsi, kCharsetUtf8, 1, kColour256, 132, kConnRaw},
        {kFamilyAnsi, kCharsetCp437, 1, kColour16, 80, kConnTelnet},
        {kFamilyAnsi, kCharsetAscii, 0, kColour16, 40, kConnRaw},
        {kFamilyPetscii, kCharsetUtf8, 0, kColour16, 40, kConnTelnet},
    };
    for (const Case& c : cases) {
        node.family = c.family;
        node.charset = c.charset;
        node.ansi = c.ansi;
        node.colourMode = node.colourCap = c.colourMode;
        node.cols = c.cols;
        node.connKind = c.connKind;
        const std::string fresh = redraw(true);
        // Sending kept bytes must leave the node's current colours as a real draw does, because
        // whatever is written after the menu starts from them.
        const int64_t fg = node.fg, bg = node.bg;
        EXPECT_EQ(redraw(false), fresh) << c.family << "/" << c.charset << "/" << c.cols;
        EXPECT_EQ(redraw(false), fresh);
        EXPECT_EQ(node.fg, fg);
        EXPECT_EQ(node.bg, bg);
    }
    // A new mail shows in the next redraw, and reading it takes the count away again.
    node.family = kFamilyAnsi;
    // Just the family, the character set and the width are put back; colour settings stay as the
    // last case left them. The comparisons below hold as long as nothing but the mail count
    // changes between them.
    node.charset = kCharsetUtf8;
    node.cols = 80;
    const std::string before = redraw(false);
    ASSERT_TRUE(
        ExecSql("INSERT INTO mail(touser, subject, isread) VALUES(:u, 's', 0)", {{":u", ann}}));
    const std::string withMail = redraw(false);
    EXPECT_NE(Plain(withMail).find("[E] Private mail (1 new)"), std::string::npos);
    // The menu with the count must also equal a fresh draw, so a changed count may not be patched
    // into old bytes in a way that differs.
    EXPECT_EQ(withMail, redraw(true));
    ASSERT_TRUE(ExecSql("UPDATE mail SET isread = 1"));
    EXPECT_EQ(redraw(false), before);
}

TEST_F(MenuTest, TheKeptPromptShowsTheMinutesLeftAsTheyGo) {
    const int64_t ann = AddUser("Ann");
    Node& node = Caller(ann, "Ann");
    node.dailyMinutes = 90;
    // The call starts now, so none of the 90 minutes is used and the prompt begins at 1h 30m.
    node.loginMs = harness.tick;
    auto prompt = [&] {
        ShowMainMenu(node);
        const std::string out = TakeOutput(node);
        EXPECT_EQ(node.state, 10);
        EXPECT_EQ(node.step, kStepKey);
        // The prompt has no line end of its own, so it is what follows the last line break; the 2
        // skips the CR and LF.
        const size_t at = out.rfind("\r\n");
        return at == std::string::npos ? out : out.substr(at + 2);
    };
    EXPECT_EQ(prompt(), "[1h 30m] Main » ");
    EXPECT_EQ(prompt(), "[1h 30m] Main » ");
    // 60000 ms is one minute: 89 minutes are left, shown as 1h 29m, although the rest of the menu
    // is unchanged.
    harness.Advance(60000);
    EXPECT_EQ(prompt(), "[1h 29m] Main » ");
    // A daily allowance of 0 means no limit, not that the time is up.
    node.dailyMinutes = 0;
    EXPECT_EQ(prompt(), "[unlimited] Main » ");
}

TEST_F(MenuTest, AnExpertSeesThePromptUntilAskingForTheWholeMenuOnce) {
    // The ? key redraws through GoToState, so row 10 must hold the real show function for the menu
    // to appear.
    ScreenTable[10].show = ShowMainMenu;
    Node& node = Caller(0, "");
    node.expert = 1;
    ShowMainMenu(node);
    std::string out = TakeOutput(node);
    EXPECT_EQ(out.find("Main menu"), std::string::npos);
    EXPECT_NE(out.find("Main "), std::string::npos);

    HandleMainMenuKey(node, "?");
    out = TakeOutput(node);
    EXPECT_NE(out.find("[T] Teletext"), std::string::npos);
    // The request is used up by the draw that answers it, which is why the next ShowMainMenu gives
    // an expert the bare prompt again.
    EXPECT_EQ(Var(node, "menu"), "");

    ShowMainMenu(node);
    EXPECT_EQ(TakeOutput(node).find("[T] Teletext"), std::string::npos);
}

TEST_F(MenuTest, ARipCallerGetsNoTextMenu) {
    Node& node = Caller(0, "");
    node.vars["rip"] = "154000";
    node.vars["menu"] = "1";
    ShowMainMenu(node);
    EXPECT_EQ(TakeOutput(node).find("[T] Teletext"), std::string::npos);
    EXPECT_EQ(Var(node, "ripWin"), "1");
    // The request for the whole menu is cleared on this path too, though no text menu was drawn.
    EXPECT_EQ(Var(node, "menu"), "");
    EXPECT_EQ(node.state, 10);
}

TEST_F(MenuTest, TheRipMenuDrawsItsHeaderAButtonPerItemAndThePromptWindow) {
    BoardSettings.name = "My BBS";
    Node& node = Caller(AddUser("Ann"), "Ann");
    // Counts the mouse regions in the output, one per button, by looking for the start of their
    // command. The search goes on from at + 1 so that the same one isn't found twice.
    auto regions = [](const std::string& out) {
        size_t n = 0;
        for (size_t at = out.find("|1M00"); at != std::string::npos; at = out.find("|1M00", at + 1))
            ++n;
        return n;
    };
    DrawRipMainMenu(node, 3);
    std::string out = NodeHarness::Pending(node);
    node.outLen = node.outSent = 0;
    // Two-pixel stripes, the header band and its edge, the name twice, the hint.
    EXPECT_TRUE(out.starts_with(
        "\r\n!|*|S010C|B0000HR01|S0104|B0002HR03|S010E|B0004HR05|S010A|B0006HR07|S010B|B0008HR09|"
        "S0109|B000AHR0B|S010D|B000CHR0D|S0101|B000EHR12|S0109|B0013HR13|c00|Y00000200|@0I0KMy "
        "BBS\r\n!|c0F|Y00000200|@0G0IMy BBS\r\n!|c0E|Y00000100|@C80NMain menu: click or type\r\n"))
        << out;
    // The first button at (16, 46), the second beside it, the mail count on E's label.
    EXPECT_NE(out.find("|S0100|B0J1D8R1U|S0101|B0G1A8O1R|c09|R0G1A8O1R|c0F|L0H1B8N1B"),
              std::string::npos);
    EXPECT_NE(out.find("|@0Q1FT\r\n"), std::string::npos);
    EXPECT_NE(out.find("|1M000G1A8O1R1000000T\r\n"), std::string::npos);
    EXPECT_NE(out.find("|1M00941AHC1R1000000M\r\n"), std::string::npos);
    EXPECT_NE(out.find("Private mail (3 new)"), std::string::npos);
    EXPECT_EQ(regions(out), 23u);
    // The text window comes last so that the prompt lands in it and not over the buttons. It runs
    // from column 0, row 23 (0N) to column 79 (27), row 24 (0O).
    EXPECT_TRUE(out.ends_with("|w000N270O12\r\n")) << out;
    EXPECT_EQ(Var(node, "ripWin"), "1");

    // No @ button even with the network on; ! for the sysop.
    BoardNetworkOn = true;
    node.level = 90;
    DrawRipMainMenu(node, 0);
    out = NodeHarness::Pending(node);
    node.outLen = node.outSent = 0;
    EXPECT_EQ(regions(out), 24u);
    EXPECT_EQ(out.find("Orvlink"), std::string::npos);
    // The key "!" is escaped in the text a click sends.
    EXPECT_NE(out.find("1000000\\!\r\n"), std::string::npos);
    EXPECT_EQ(out.find("Private mail ("), std::string::npos);
}

TEST_F(MenuTest, LogOffAsksThenSaysGoodbyeAndHangsUp) {
    NoteAllScreens();
    Node& node = Caller(0, "");
    ShowLogOffQuestion(node);
    EXPECT_EQ(node.state, 12);
    EXPECT_NE(TakeOutput(node).find("Log off now? [Y/n]"), std::string::npos);
    HandleLogOffAnswer(node, "n");
    EXPECT_EQ(shownState, 10);
    EXPECT_FALSE(node.hangingUp);

    // The handler doesn't look at the state, so it can be called again although "n" has already
    // sent the node back to the menu.
    HandleLogOffAnswer(node, "y");
    EXPECT_TRUE(node.hangingUp);
    const std::string out = TakeOutput(node);
    EXPECT_NE(out.find("Thanks for calling"), std::string::npos);
    EXPECT_NE(out.find("come back soon."), std::string::npos);

    // The first node is hanging up by now, so Enter, which stands for the capital Y in the
    // question, is tried on a new one.
    Node& other = Caller(0, "");
    HandleLogOffAnswer(other, "ENTER");
    EXPECT_TRUE(other.hangingUp);
}
TEST_F(MenuTest, YourStatsAndSystemInformationShowTheStoredValues) {
    Node& guest = Caller(0, "");
    ShowYourStats(guest);
    EXPECT_NE(TakeOutput(guest).find("Guests have no stats. Type NEW at login to join.\r\n"),
              std::string::npos);
    EXPECT_EQ(Var(guest, "next"), "10");

    const int64_t ann =
        AddUser("Ann", "location = 'Bergen', calls = 7, uploads = 2, timeused = 30");
    ASSERT_TRUE(
        ExecSql("INSERT INTO oneliners(user, name, text) VALUES(:u, 'Ann', 'hi')", {{":u", ann}}));
    Node& node = Caller(ann, "Ann");
    // Five minutes into this call plus the 30 stored in timeused give the 35m expected below.
    node.loginMs = harness.tick - 5 * 60000;
    ShowYourStats(node);
    std::string out = TakeOutput(node);
    for (const char* line :
         {"Handle      Ann\r\n", "Location    Bergen\r\n", "Joined      04/03/2026\r\n",
          "Calls       7\r\n", "Uploads     2   Downloads 0\r\n", "Time today  35m used, ",
          "Oneliners   1\r\n", "Badges      none yet"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(Var(node, "next"), "10");

    // A port of 0 means that this way in is closed, and its line must then be missing from the
    // list.
    BoardSettings.raw_port = 0;
    ShowSystemInfo(node);
    out = TakeOutput(node);
    for (const char* line :
         {"System      Orvik BBS\r\n", "Software    Orvik 1.1.0, written in C++\r\n",
          "Nodes       2 in use of 32\r\n", "Users       1\r\n",
          "Ways in:\r\n  telnet    localhost 2323\r\n  viewdata  localhost 6502\r\n",
          "  ssh       ssh -p 2222 localhost\r\n", "  web       http://localhost:8080/\r\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("raw TCP"), std::string::npos);
    EXPECT_EQ(out.find("telnets"), std::string::npos);
    EXPECT_EQ(Var(node, "next"), "10");

    // The TLS ways in only once a TLS listener is open.
    TlsListening = true;
    ShowSystemInfo(node);
    out = TakeOutput(node);
    // Put back right after the draw, so that the global doesn't stay set for later tests.
    TlsListening = false;
    EXPECT_NE(out.find("  telnets   localhost "), std::string::npos) << out;
    EXPECT_NE(out.find("  https     https://localhost:"), std::string::npos) << out;
}
}  // namespace
