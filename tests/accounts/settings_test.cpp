// The settings screen and the SSH key list on a node: toggles written through for members and
// kept for the call for guests, the modem speed list, the password change and its try limit,
// location and signature cleaning, and the key lines taken or refused.
#include "accounts/settings.h"

#include "accounts/passwords.h"
#include "accounts_fixture.h"
#include "platform/crypto.h"
#include "terminal/bans.h"
#include "terminal/ssh_keys.h"

namespace {

// Runs the settings screen through real input on a node, for Alice as a member or for a guest.
// Tests send one key or line at a time, look at the text that comes back, and then check that the
// node and the users row agree.
class YourSettingsTest : public AccountsTest {
  protected:
    int64_t alice = 0;
    void SetUp() override {
        AccountsTest::SetUp();
        // Failure counts live outside the database and outlast a test, so they are cleared on both
        // sides of it.
        ResetAccountFailures();
        ResetIntake();
        alice = AddUser("Alice");
        ASSERT_TRUE(SetUserField(alice, "pass", HashPassword("secret")));
    }
    void TearDown() override {
        ResetAccountFailures();
        ResetIntake();
    }
    // A node on the settings screen; a member when userId is not 0.
    Node& OnSettings(int64_t userId, const std::string& handle) {
        Node& node = harness.Open();
        node.userId = userId;
        node.handle = handle;
        // These fields are set by hand in place of a login. They must be in place before the
        // screen is entered, since it draws other lines for guests than for members.
        node.level = userId ? 50 : 10;
        node.ansi = 1;
        GoToState(node, kStateSettings);
        // The first drawing is thrown away, so the first Key call returns just its own answer.
        Screen(node);
        return node;
    }
    // What the node shows (escape sequences removed); the buffer is emptied.
    static std::string Screen(Node& node) {
        std::string text = Plain(NodeHarness::Pending(node));
        node.outLen = node.outSent = 0;
        return text;
    }
    // Serves for single keys and for whole typed lines alike; which one it is depends on what the
    // node is waiting for.
    std::string Key(Node& node, const std::string& key) {
        harness.Input(node, key);
        return Screen(node);
    }
    int64_t Column(int64_t id, const std::string& column) {
        // A column name can't be bound as a parameter, so it is joined into the statement; the id
        // is bound.
        return QueryInt("SELECT " + column + " FROM users WHERE id = :u", {{":u", id}});
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// A well-formed ssh-ed25519 key line's Base64: the blob with the 32 key bytes all = fill.
std::string KeyText(char fill) {
    // 19 bytes: a four-byte length of 11, the 11 letters of the type and a four-byte length of 32.
    // The size is given because the text begins with NUL bytes. With the key the blob is 51 bytes,
    // which makes 68 Base64 characters and no padding.
    std::string blob("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
    blob += std::string(32, fill);
    return Base64Encode(blob);
}

TEST_F(YourSettingsTest, TogglesCycleAndAreSavedForMembers) {
    Node& node = OnSettings(alice, "Alice");
    const int64_t start = node.charset;
    for (int i = 1; i <= 3; ++i) {
        const std::string screen = Key(node, "c");
        // Three values in a circle: from 0 the presses give 1, 2 and 0, so the third ends where
        // the test began.
        EXPECT_EQ(Column(alice, "charset"), (start + i) % 3) << i;
        EXPECT_EQ(node.charset, (start + i) % 3);
        EXPECT_TRUE(Has(screen, "Character set     " + CharsetName(node.charset))) << screen;
    }
    EXPECT_EQ(node.charset, start);
    EXPECT_EQ(Var(node, "charsetChosen"), "1");

    // D: the preference cycles; the line shows the depth in use, the note only at 0.
    node.colourCap = kColourTrue;
    const struct {
        int64_t pref;
        const char* shown;
    } depths[] = {{1, "16 colours\r"},
                  {2, "256 colours\r"},
                  {3, "24-bit colour\r"},
                  {0, "24-bit colour (as your terminal says)"}};
    for (const auto& d : depths) {
        const std::string screen = Key(node, "D");
        EXPECT_EQ(node.coloursPref, d.pref);
        EXPECT_EQ(Column(alice, "colours"), d.pref);
        EXPECT_TRUE(Has(screen, std::string("Colours           ") + d.shown)) << screen;
    }

    // One press each, so these are single flips: theme and expert go on, while fse, which starts
    // on, goes off.
    for (const char* key : {"O", "X", "E"}) Key(node, key);
    EXPECT_EQ(Column(alice, "theme"), 1);
    EXPECT_EQ(Column(alice, "expert"), 1);
    EXPECT_EQ(Column(alice, "fse"), 0);

    // The colour test lines need ANSI and colour both on; A changes nothing without ANSI.
    EXPECT_TRUE(Has(Key(node, "A"), "ANSI colour       off"));
    EXPECT_EQ(Column(alice, "colour"), 0);
    std::string screen = Key(node, "A");
    EXPECT_EQ(Column(alice, "colour"), 1);
    EXPECT_TRUE(Has(screen, "\u2588\u2588\u2588")) << screen;
    // Colour is still on, but without ANSI the key leaves both the node and the row alone, and the
    // test blocks disappear.
    node.ansi = 0;
    screen = Key(node, "A");
    EXPECT_EQ(node.colourOn, 1);
    EXPECT_EQ(Column(alice, "colour"), 1);
    EXPECT_FALSE(Has(screen, "\u2588"));
}

TEST_F(YourSettingsTest, ModemSpeedTakesOnlyTheListedValues) {
    Node& node = OnSettings(alice, "Alice");
    const struct {
        const char* line;
        int64_t baud;
    } cases[] = {{"2400", 2400}, {"2401", 2400}, {" 57600", 57600}, {"", 0}};
    // The cases build on each other: 2401 isn't in the list, so the 2400 from the case before
    // stays. A blank in front is accepted, and an empty line means 0, no slowing down.
    for (const auto& c : cases) {
        EXPECT_TRUE(Has(Key(node, "B"), "0, 300, 1200, 2400, 9600, 14400, 28800 or 57600: "));
        node.baudTokens = 5;
        const std::string screen = Key(node, c.line);
        EXPECT_EQ(node.baud, c.baud) << c.line;
        EXPECT_EQ(Column(alice, "baud"), c.baud) << c.line;
        EXPECT_EQ(node.state, kStateSettings);
        EXPECT_TRUE(Has(screen, c.baud ? "Modem speed       " + std::to_string(c.baud) + " baud"
                                       : std::string("Modem speed       as fast as it goes")))
            << screen;
    }
}

TEST_F(YourSettingsTest, PasswordChangeAndItsThreeTries) {
    // A hash of the capitals, so "secret" and later "SECRET" both pass as the present password.
    ASSERT_TRUE(SetUserField(alice, "pass", "U:" + HashPassword("SECRET")));
    Node& node = OnSettings(alice, "Alice");
    EXPECT_TRUE(Has(Key(node, "P"), "Your password now: "));
    EXPECT_TRUE(Has(Key(node, "secret"), "New password: "));
    EXPECT_TRUE(Has(Key(node, "abc"), "Too short: it hasn't changed."));
    // The mark is still there, so the refused short password left the row as it was.
    EXPECT_EQ(QueryText("SELECT pass FROM users WHERE id = :u", {{":u", alice}}).substr(0, 2),
              "U:");
    // The message waits for a key before the settings come back; without this one the next P would
    // be swallowed by it.
    Key(node, " ");
    Key(node, "P");
    Key(node, "SECRET");
    EXPECT_TRUE(Has(Key(node, "new one"), "Changed."));
    const std::string pass = QueryText("SELECT pass FROM users WHERE id = :u", {{":u", alice}});
    // The new hash has no "U:" in front, so from now on the case of the password counts.
    EXPECT_EQ(pass.rfind("$2b$10$", 0), 0u) << pass;
    EXPECT_TRUE(CheckPassword(alice, "new one"));
    Key(node, " ");

    // The two right entries above used up none of the three tries, so all three are still offered.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Has(Key(node, "P"), "Your password now: ")) << i;
        EXPECT_TRUE(Has(Key(node, "wrong"), "That isn't right.")) << i;
        Key(node, " ");
    }
    // A fourth try is not offered; none of the three counted for the account or the address.
    EXPECT_FALSE(Has(Key(node, "P"), "Your password now: "));
    EXPECT_EQ(node.state, kStateSettings);
    EXPECT_TRUE(AccountFailures.empty());
    EXPECT_EQ(AddressFailureEntries(), 0u);
}

TEST_F(YourSettingsTest, LocationAndSignatureAreCleanedEscKeepsEnterClears) {
    Node& node = OnSettings(alice, "Alice");
    Key(node, "S");
    // Blanks at both ends and the control bytes 01, 7F and 1B are taken out. What is left of the
    // escape sequence, "[1m", is ordinary text and stays.
    Key(node, "  Cheers\x01 from\x7f \x1b[1m Oslo ");
    EXPECT_EQ(QueryText("SELECT signature FROM users WHERE id = :u", {{":u", alice}}),
              "Cheers from [1m Oslo");
    Key(node, "S");
    Key(node, "\x1b");
    EXPECT_EQ(QueryText("SELECT signature FROM users WHERE id = :u", {{":u", alice}}),
              "Cheers from [1m Oslo");
    Key(node, "L");
    Key(node, "Bergen");
    EXPECT_EQ(QueryText("SELECT location FROM users WHERE id = :u", {{":u", alice}}), "Bergen");
    ASSERT_TRUE(SetUserField(alice, "signature", "one\ntwo"));
    // X is pressed here just to have the screen drawn again. A signature of two lines is shown on
    // one, with a slash between them.
    EXPECT_TRUE(Has(Key(node, "X"), "Signature         one / two"));
    Key(node, "S");
    Key(node, "");
    EXPECT_EQ(QueryText("SELECT signature FROM users WHERE id = :u", {{":u", alice}}), "");
}

TEST_F(YourSettingsTest, GuestsChangeForTheCallOnlyAndHaveNoAccountLines) {
    // Opened here and not through OnSettings, which would throw away the first screen that this
    // test reads.
    Node& node = harness.Open();
    node.level = 10;
    node.handle = "Guest";
    GoToState(node, kStateSettings);
    const std::string screen = Screen(node);
    EXPECT_TRUE(Has(screen, "Guests can change these for this call only."));
    EXPECT_TRUE(Has(screen, "[T] Screen size       80 x 24 (from your terminal)"));
    for (const char* line : {"[P]", "[L]", "[S]", "[K]"}) EXPECT_FALSE(Has(screen, line)) << line;
    for (const char* key : {"P", "L", "S", "K"}) {
        // The account keys do nothing at all for a guest, not even a redraw, and the node goes on
        // waiting for a key.
        EXPECT_EQ(Key(node, key), "") << key;
        EXPECT_EQ(node.state, kStateSettings);
        EXPECT_EQ(node.step, kStepKey);
    }
    Key(node, "X");
    EXPECT_EQ(node.expert, 1);
    // The guest's switch must not end up in a member's row.
    EXPECT_EQ(Column(alice, "expert"), 0);
    Key(node, "Q");
    EXPECT_EQ(node.state, kStateMainMenu);
}

TEST_F(YourSettingsTest, TerminalSizeAsksTheCursorPosition) {
    Node& node = OnSettings(alice, "Alice");
    // Set beforehand so that the check at the end can see the key clear it.
    node.vars["naws"] = "1";
    harness.Input(node, "T");
    // Read raw, as Plain would remove the sequences. The cursor is saved, sent to 999;999, which
    // the terminal cuts down to its bottom right corner, asked for its position and put back. The
    // literal is split because a digit right after \x1b would be read as part of the hex number.
    EXPECT_TRUE(Has(NodeHarness::Pending(node),
                    "\x1b"
                    "7\x1b[999;999H\x1b[6n\x1b"
                    "8"));
    EXPECT_EQ(Var(node, "naws"), "");
}

TEST_F(YourSettingsTest, KeyLinesAreTakenOrRefused) {
    Node& node = OnSettings(alice, "Alice");
    EXPECT_TRUE(Has(Key(node, "K"), "No keys yet."));
    const std::string good = KeyText('A');
    // Same lengths and layout as a good blob, with one digit of the inner type name changed. The
    // line in front still says ssh-ed25519, so the name inside the blob has to be checked too.
    std::string wrongType("\0\0\0\x0bssh-ed25518\0\0\0\x20", 19);
    wrongType += std::string(32, 'A');
    const char* const refused[] = {
        "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7 me@host",
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE",
        "ssh-ed25519 !!!!",
        "ssh-ed25519",
    };
    for (const char* line : refused) {
        EXPECT_TRUE(Has(Key(node, line), "That isn't an ssh-ed25519 public key.")) << line;
        Key(node, " ");
    }
    // Two blanks before the key are refused as well, although the key itself is good.
    for (const std::string& line :
         {"ssh-ed25519 " + Base64Encode(wrongType), "ssh-ed25519  " + good + " two blanks"}) {
        EXPECT_TRUE(Has(Key(node, line), "That isn't an ssh-ed25519 public key.")) << line;
        Key(node, " ");
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM sshkeys"), 0);

    const std::string comment(45, 'c');
    EXPECT_TRUE(Has(Key(node, "ssh-ed25519 " + good + " " + comment), "Added."));
    const auto logged = Logged();
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "node " + std::to_string(node.number) + ": Alice added an SSH key"),
              logged.end());
    // Of the 45 characters, 40 are stored, and the list shows the first 24 of those.
    EXPECT_EQ(QueryText("SELECT comment FROM sshkeys"), std::string(40, 'c'));
    std::string list = Key(node, " ");
    std::string blob;
    // The fingerprint is taken over the decoded bytes, not over the Base64 text.
    ASSERT_TRUE(Base64Decode(good, blob));
    EXPECT_TRUE(Has(list, "  1  " + std::string(24, 'c') + " " +
                              SshKeyFingerprint(blob).substr(0, 30) + "  04/03/2026"))
        << list;

    // The same key in another spelling, or from another caller, is the one stored already.
    Node& bob = OnSettings(AddUser("Bob"), "Bob");
    Key(bob, "K");
    std::string spelled = good;
    // A line feed inside the text and a needless "=" at the end decode to the same 51 bytes. Both
    // lines are turned down, so a key is recognised by its bytes and not by its spelling, across
    // all accounts.
    spelled.insert(20, "\n");
    for (const std::string& line : {"ssh-ed25519 " + good, "ssh-ed25519 " + spelled + "="}) {
        EXPECT_TRUE(Has(Key(bob, line), "That key is in use already.")) << line;
        Key(bob, " ");
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM sshkeys"), 1);
    EXPECT_EQ(QueryText("SELECT key FROM sshkeys"), good);
}

TEST_F(YourSettingsTest, MinusAndANumberTakesThatKeyAway) {
    Node& node = OnSettings(alice, "Alice");
    Key(node, "K");
    for (char fill : {'A', 'B', 'C'}) {
        Key(node, "ssh-ed25519 " + KeyText(fill) + " key" + fill);
        Key(node, " ");
    }
    // Three keys are listed, so 0 and 9 are out of range, and the other two have no number. Each
    // gives the list again and takes nothing away.
    for (const char* line : {"-0", "-9", "-", "-x"}) {
        EXPECT_TRUE(Has(Key(node, line), "Enter to go back: ")) << line;
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM sshkeys"), 3) << line;
    }
    const std::string list = Key(node, "-2");
    EXPECT_EQ(QueryText("SELECT group_concat(comment) FROM sshkeys ORDER BY id"), "keyA,keyC");
    // The number is the place in the list and not the row's id: with keyB gone, keyC moves up from
    // 3 to 2.
    EXPECT_TRUE(Has(list, "  2  keyC")) << list;
    // An empty line adds no key but leaves the list for the settings screen.
    Key(node, "");
    EXPECT_EQ(node.state, kStateSettings);
}

}  // namespace
