// Terminal detection: probes, timing with a pinned tick, the terminal question and its answers,
// the families, terminal type names, and the hand-off to the log-on.
#include "terminal/detect.h"

#include <gtest/gtest.h>

#include "accounts/login.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "wiring/screen_table.h"

namespace {

// Drives a connection from its first probes to the log-on screen, with the clock pinned so that
// waits can be tested to the millisecond. Connect puts a new node into the detection state; a test
// then feeds replies or sets the fields that replies would set, moves the tick and ends detection.
// The node goes on to the log-on, or to a question about its terminal if nothing useful came back.
// The log-on screen is replaced by an empty one so that the node rests there, and the real entry
// and hooks are put back after each test.
struct DetectTest : ::testing::Test {
    ScreenEntry savedLogin;
    void SetUp() override {
        ResetBoardSettings();
        InitNodeTable();
        // The log-on screen is not under test: it only has to hold the node in its state.
        savedLogin = ScreenTable[kStateLogin];
        ScreenTable[kStateLogin].show = [](Node&) {};
        ScreenTable[kStateDetect].show = ShowConnectScreen;
        ScreenTable[kStateDetect].input = HandleProbeReply;
        ScreenTable[kStateTerminalPick].input = HandleTerminalPick;
        SetTestTickMs(100000);
    }
    void TearDown() override {
        ScreenTable[kStateLogin] = savedLogin;
        SetTestTickMs(-1);
        InitNodeTable();
        // The hooks are global, and the auto-login test swaps one for a recorder that must not
        // outlive it.
        FinishLoginHook = FinishLogin;
        LoginHandleHook = HandleLoginHandle;
    }
    // Entering the state runs its show function at once, so the probes are already queued on
    // return, and an SSH or web-terminal node has already moved on to the log-on. The null check
    // is an EXPECT because ASSERT cannot be used in a function that returns a value.
    Node& Connect(int64_t kind) {
        Node* n = AllocateNode(kind, 0, "10.0.0.1", "test");
        EXPECT_NE(n, nullptr);
        GoToState(*n, kStateDetect);
        return *n;
    }
    // Returns only the bytes still waiting, from outSent to outLen. Tests set both to 0 to forget
    // earlier output.
    static std::string Output(const Node& n) {
        return std::string(reinterpret_cast<const char*>(n.outBuf.data()) + n.outSent,
                           static_cast<size_t>(n.outLen - n.outSent));
    }
};

// The literal is split after ESC because "\x1b7" would be read as one longer hex escape. The
// sequence saves the cursor, sends it to 999;999, asks where it stopped and restores it, so the
// reply gives the screen size. The last two requests ask for device attributes and the size of a
// character cell.
const std::string kProbes = std::string("\x1b[!") +
                            "\x1b"
                            "7\x1b[999;999H\x1b[6n\x1b"
                            "8" +
                            "\x1b[c\x1b[16t" + "\rOrvik 1.1.0 - Orvik BBS\r\n";

TEST_F(DetectTest, ProbesAndNoProbes) {
    Node& raw = Connect(kConnRaw);
    EXPECT_EQ(Output(raw), kProbes);
    EXPECT_EQ(raw.state, kStateDetect);
    EXPECT_EQ(raw.step, kStepKey);
    Node& telnet = Connect(kConnTelnet);
    std::string out = Output(telnet);
    // Only the end of the telnet output is compared, which leaves room for negotiation bytes ahead
    // of the probes.
    ASSERT_GE(out.size(), kProbes.size());
    EXPECT_EQ(out.substr(out.size() - kProbes.size()), kProbes);
    // Web-terminal and SSH callers get no probes and no question.
    for (int64_t kind : {kConnWebTerminal, kConnSsh}) {
        Node& n = Connect(kind);
        EXPECT_EQ(Output(n).find("\x1b[6n"), std::string::npos);
        EXPECT_TRUE(n.ansi);
        EXPECT_EQ(n.state, kStateLogin);
    }
}

TEST_F(DetectTest, DetectionTiming) {
    // The field at is the number of milliseconds since connecting. Both limits must be passed, not
    // just reached: 400 when everything awaited has come, 1800 otherwise. A terminal type that was
    // never asked for is not waited for, but one asked for and missing holds the node until 1801.
    struct Case {
        const char* what;
        bool ansi, naws, ttypeAsked, typeCame;
        int64_t at;
        bool done;
    } cases[] = {
        {"all answers, just past 400", true, true, true, true, 401, true},
        {"all answers, at 400", true, true, true, true, 400, false},
        {"type refused", true, true, false, false, 401, true},
        {"type asked, not come", true, true, true, false, 1800, false},
        {"type asked, not come", true, true, true, false, 1801, true},
        {"no size", true, false, false, false, 1800, false},
        {"no size", true, false, false, false, 1801, true},
        {"no ansi", false, true, false, false, 1000, false},
    };
    for (const auto& c : cases) {
        InitNodeTable();
        ScreenTable[kStateLogin].show = [](Node&) {};
        SetTestTickMs(100000);
        Node& n = Connect(kConnTelnet);
        n.ansi = c.ansi;
        // These variables stand for what telnet negotiation would have recorded, so no telnet
        // bytes need to be parsed here.
        if (c.naws) n.vars["naws"] = "1";
        if (c.ttypeAsked) n.vars["ttypeAsked"] = "1";
        if (c.typeCame) n.termType = "xterm";
        SetTestTickMs(100000 + c.at);
        EndTerminalDetection(n);
        // Leaving the detection state in any direction counts as done; the check below then
        // requires the log-on, since the finished cases all have ansi set.
        EXPECT_EQ(n.state != kStateDetect, c.done) << c.what << " at " << c.at;
        if (c.done) {
            EXPECT_EQ(n.state, kStateLogin) << c.what;
        }
    }
}

TEST_F(DetectTest, SilentTerminalIsAskedAndAnswers) {
    struct Case {
        std::string key;
        int64_t ansi, colourOn, charset;
    } cases[] = {
        {"1", 1, 1, kCharsetCp437}, {"2", 0, 0, kCharsetAscii}, {"ENTER", 0, 0, kCharsetAscii}};
    for (const auto& c : cases) {
        InitNodeTable();
        ScreenTable[kStateLogin].show = [](Node&) {};
        SetTestTickMs(100000);
        Node& n = Connect(kConnRaw);
        // Drops the probes so that the output compared below starts with the question.
        n.outLen = n.outSent = 0;
        // 1801 ms after connecting, just past the long limit, and with ansi still 0 the node is
        // asked instead of welcomed.
        SetTestTickMs(101801);
        EndTerminalDetection(n);
        ASSERT_EQ(n.state, kStateTerminalPick);
        EXPECT_EQ(Var(n, "termPick"), "1");
        std::string out = Output(n);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(out.rfind("\r\nORVIK BBS: YOUR TERMINAL DIDN'T ANSWER.\r\n\r\n 1 ANSI (PC)", 0),
                  0u)
            << out;
        EXPECT_NE(out.find("(C64: JUST PRESS DEL. ATARI: RETURN.)\r\nWHICH? "), std::string::npos);
        // Keys that are not on the menu leave the question open, with termPick still set.
        HandleTerminalPick(n, "x");
        HandleTerminalPick(n, "7");
        EXPECT_EQ(n.state, kStateTerminalPick);
        EXPECT_EQ(Var(n, "termPick"), "1");
        HandleTerminalPick(n, c.key);
        EXPECT_EQ(n.state, kStateLogin) << c.key;
        EXPECT_EQ(n.ansi, c.ansi) << c.key;
        EXPECT_EQ(n.colourOn, c.colourOn) << c.key;
        EXPECT_EQ(n.charset, c.charset) << c.key;
        EXPECT_EQ(Var(n, "termPick"), "");
        // Marks the character set as the caller's own choice; a terminal type name classified with
        // this mark leaves the set alone, as the ANSI-BBS rows further down show.
        EXPECT_EQ(Var(n, "charsetChosen"), "1");
    }
}

TEST_F(DetectTest, HomeComputerFamilies) {
    // Each key sets a whole profile at once. The three home computers get 40 columns and plain
    // ASCII, and only ATASCII turns colour off; Avatar gets 80 columns and CP437.
    struct Case {
        std::string key;
        int64_t family, cols, rows, colourOn, charset;
    } cases[] = {
        {"3", kFamilyPetscii, 40, 25, 1, kCharsetAscii},
        {"4", kFamilyAtascii, 40, 24, 0, kCharsetAscii},
        {"5", kFamilyMode7, 40, 25, 1, kCharsetAscii},
        {"6", kFamilyAvatar, 80, 25, 1, kCharsetCp437},
    };
    for (const auto& c : cases) {
        InitNodeTable();
        Node& n = Connect(kConnTelnet);
        SetTestTickMs(101801);
        EndTerminalDetection(n);
        ASSERT_EQ(n.state, kStateTerminalPick);
        HandleTerminalPick(n, c.key);
        EXPECT_EQ(n.family, c.family) << c.key;
        EXPECT_EQ(n.cols, c.cols) << c.key;
        EXPECT_EQ(n.rows, c.rows) << c.key;
        EXPECT_EQ(n.colourOn, c.colourOn) << c.key;
        EXPECT_EQ(n.charset, c.charset) << c.key;
        EXPECT_FALSE(n.ansi);
        // Preference 1 holds the node to 16 colours even if a higher capability is reported.
        EXPECT_EQ(n.coloursPref, 1);
        EXPECT_EQ(n.state, kStateLogin);
        // Winds the tick back so that the next node also connects at 100000 and 101801 is again
        // 1801 ms later.
        SetTestTickMs(100000);
    }
}

TEST_F(DetectTest, ProbeRepliesRipAndEarlyEnd) {
    Node& n = Connect(kConnRaw);
    // Replies arrive one character per call. The leading "xx" shows that the marker is found in
    // the middle of other input, and nothing is recorded until the sixth digit of the version
    // comes.
    for (char c : std::string("xxRIPSCRIP15400")) HandleProbeReply(n, std::string(1, c));
    EXPECT_EQ(Var(n, "rip"), "");
    HandleProbeReply(n, "0");
    EXPECT_EQ(Var(n, "rip"), "154000");
    // A match also empties the collected text, so the next reply starts afresh.
    EXPECT_EQ(Var(n, "cx"), "");
    HandleProbeReply(n, "UP");  // not one character: ignored
    EXPECT_EQ(Var(n, "cx"), "");
    for (char c : std::string("abcdefghijklmnopqrst")) HandleProbeReply(n, std::string(1, c));
    // Twenty letters went in and the last sixteen remain, so the first four, a to d, have fallen
    // off the front.
    EXPECT_EQ(Var(n, "cx"), "efghijklmnopqrst");
    // A RIPscrip terminal is welcomed without the question.
    SetTestTickMs(101801);
    EndTerminalDetection(n);
    EXPECT_EQ(n.state, kStateLogin);
    // A space ends the wait at once.
    Node& m = Connect(kConnRaw);
    // With ansi set, ending early leads to the log-on and not to the terminal question.
    m.ansi = 1;
    HandleProbeReply(m, " ");
    EXPECT_EQ(m.state, kStateLogin);
}

TEST_F(DetectTest, TerminalTypeNames) {
    // Names match in any case, as the capital XTERM row shows. The ANSI-BBS pair differs only in
    // charsetChosen, which keeps CP437 from replacing the set already there. Colour depth and ansi
    // are judged separately: foot gets true colour while ansi stays 0.
    struct Case {
        const char* name;
        bool charsetChosen;
        int64_t ansi, colourCap, charset;
    } cases[] = {
        {"XTERM-256COLOR", false, 1, kColour256, kCharsetUtf8},
        {"xterm-kitty", false, 1, kColourTrue, kCharsetUtf8},
        {"ANSI-BBS", false, 1, kColour16, kCharsetCp437},
        {"ANSI-BBS", true, 1, kColour16, kCharsetUtf8},
        {"vt100", false, 1, kColour16, kCharsetUtf8},
        {"foot", false, 0, kColourTrue, kCharsetUtf8},
        {"SyncTERM", false, 1, kColour16, kCharsetCp437},
        {"dumb", false, 0, kColour16, kCharsetUtf8},
        {"", false, 0, kColour16, kCharsetUtf8},
    };
    for (const auto& c : cases) {
        Node n;
        if (c.charsetChosen) n.vars["charsetChosen"] = "1";
        ClassifyTerminalType(n, c.name);
        // The name is stored as it came, with its capitals.
        EXPECT_EQ(n.termType, c.name);
        EXPECT_EQ(n.ansi, c.ansi) << c.name;
        EXPECT_EQ(n.colourCap, c.colourCap) << c.name;
        EXPECT_EQ(n.charset, c.charset) << c.name;
    }
}

// A global because the hook lambda captures nothing and needs somewhere to leave the user id.
int64_t LoggedIn = 0;

TEST_F(DetectTest, AutoLoginAndRloginUser) {
    FinishLoginHook = [](Node&, int64_t id) { LoggedIn = id; };
    LoggedIn = 0;
    Node& ssh = Connect(kConnSsh);  // welcomed at once, before an auto-login is set
    // Connecting has already moved the node to the log-on, and FinishTerminalSetup acts only in
    // the detection state, so the state is set back by hand.
    ssh.state = kStateDetect;
    ssh.vars["autoLogin"] = "5";
    FinishTerminalSetup(ssh);
    EXPECT_EQ(LoggedIn, 5);
    EXPECT_EQ(Var(ssh, "autoLogin"), "");
    // The same user already on another node: the refusal line, then the ordinary log-on.
    ssh.userId = 5;
    LoggedIn = 0;
    Node& other = Connect(kConnSsh);
    other.state = kStateDetect;
    other.vars["autoLogin"] = "5";
    // Clears the connect text so that the search below sees only what the refusal and the log-on
    // send.
    other.outLen = other.outSent = 0;
    FinishTerminalSetup(other);
    EXPECT_EQ(LoggedIn, 0);
    EXPECT_NE(Output(other).find(" is on node " + std::to_string(ssh.number) + " already."),
              std::string::npos);
    EXPECT_EQ(other.state, kStateLogin);
    // An rlogin handle nobody has: the ordinary log-on, the handle consumed.
    Node& rl = Connect(kConnRlogin);
    rl.ansi = 1;
    // The name is cleared even though the lookup finds no user, so it cannot be tried a second
    // time.
    rl.vars["rloginUser"] = "nobody-here";
    FinishTerminalSetup(rl);
    EXPECT_EQ(rl.state, kStateLogin);
    EXPECT_EQ(Var(rl, "rloginUser"), "");
    // Outside detection nothing happens.
    rl.state = 20;
    FinishTerminalSetup(rl);
    EXPECT_EQ(rl.state, 20);
}

}  // namespace
