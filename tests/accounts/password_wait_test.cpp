// The log-on and joining dialogues across a password check or hash answered by the worker
// pool: the node waits with its input off, carries on when the answer is drained, and an
// answer for a caller who is gone is dropped while the try still counts.
#include "accounts/accounts.h"
#include "core/node.h"
#include "login_fixture.h"
#include "terminal/input.h"
#include "terminal/keys.h"

namespace {
using PasswordWaitTest = LoginFixture;

// Keys as the input decoder hands them to the node's step (a line editor, or nothing at 0).
void Press(Node& node, const std::string& keys) {
    for (char c : keys) HandleInputKey(node, static_cast<unsigned char>(c));
    HandleInputKey(node, kKeyEnter);
}

TEST_F(PasswordWaitTest, TheLogOnPromptWaitsForTheCheckAndIgnoresKeysMeanwhile) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    Node& node = OpenAtLogin(kConnTelnet, "198.51.100.7");
    Type(node, "ann");
    TakeText(node);

    harness->Input(node, "wrong1");
    EXPECT_EQ(node.state, 3);
    EXPECT_EQ(node.step, kStepNone);
    Press(node, "secret1");  // typed while the check runs: ignored, no second check
    EXPECT_EQ(node.line, U"");
    EXPECT_EQ(WorkOutstanding(), 1);
    EXPECT_EQ(TakeText(node), "");
    EXPECT_EQ(Var(node, "badpass"), "");

    ASSERT_TRUE(FinishAllWork(10000));
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "That isn't right."));
    EXPECT_TRUE(Has(text, "Password: "));
    EXPECT_EQ(node.step, kStepMaskedLine);
    EXPECT_EQ(Var(node, "badpass"), "1");
    EXPECT_TRUE(WasLogged("node 1: wrong password for Ann from 198.51.100.7"));
    EXPECT_EQ(AccountFailures[std::to_string(id)].substr(0, 2), "1|");
    EXPECT_EQ(AddressFailureEntries(), 1u);

    harness->Input(node, "secret1");
    EXPECT_EQ(node.userId, 0);
    EXPECT_EQ(node.state, 3);
    ASSERT_TRUE(FinishAllWork(10000));
    EXPECT_EQ(node.userId, id);
    EXPECT_TRUE(Has(TakeText(node), "Hello, Ann!"));
    EXPECT_EQ(AccountFailures.count(std::to_string(id)), 0u);
}

TEST_F(PasswordWaitTest, AnAnswerForACallerWhoHungUpIsDroppedButTheTryStillCounts) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "right password" : "wrong password");
        ResetAccountFailures();
        ResetIntake();
        Node& gone = OpenAtLogin(kConnTelnet, "198.51.100.7");
        const int64_t number = gone.number;
        Type(gone, "ann");
        harness->Input(gone, right ? "secret1" : "wrong1");
        HangUp(gone);
        CloseNode(gone);
        // Another caller on the same slot, at the same prompt for the same account.
        Node& next = OpenAtLogin(kConnTelnet, "198.51.100.8");
        ASSERT_EQ(next.number, number);
        Type(next, "ann");
        TakeText(next);

        ASSERT_TRUE(FinishAllWork(10000));
        EXPECT_EQ(next.userId, 0);
        EXPECT_EQ(next.state, 3);
        EXPECT_EQ(next.step, kStepMaskedLine);
        EXPECT_EQ(Var(next, "badpass"), "");
        EXPECT_EQ(TakeText(next), "");
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM callers"), 0);
        const std::string wrongLine =
            "node " + std::to_string(number) + ": wrong password for Ann from 198.51.100.7";
        EXPECT_EQ(CountLogged(wrongLine), 1u);  // the wrong one only
        EXPECT_EQ(AccountFailures.count(std::to_string(id)), right ? 0u : 1u);
        EXPECT_EQ(AddressFailureEntries(), right ? 0u : 1u);
        HangUp(next);
        CloseNode(next);
    }
}

TEST_F(PasswordWaitTest, WrongPasswordsCheckedTogetherAddUpToOneRest) {
    BoardSettings.account_fails = 3;
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    std::vector<Node*> nodes;
    for (int i = 0; i < 4; ++i) {
        Node& node = OpenAtLogin(kConnTelnet, "198.51.100." + std::to_string(10 + i));
        Type(node, "ann");
        nodes.push_back(&node);
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        harness->Input(*nodes[i], "wrong" + std::to_string(i));
    ASSERT_TRUE(FinishAllWork(10000));
    // Each answer reads the series as the ones before it left it.
    EXPECT_EQ(AccountFailures[std::to_string(id)].substr(0, 2), "4|");
    // Whichever answer came third names its address.
    const std::string rest = "security: Ann's account rests for 15 minutes after 3 wrong";
    const auto lines = Logged();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&rest](const std::string& line) { return line.starts_with(rest); }),
              1);
    for (Node* node : nodes) EXPECT_TRUE(Has(TakeText(*node), "That isn't right."));

    Type(*nodes[0], "secret1");
    EXPECT_TRUE(Has(TakeText(*nodes[0]), "it takes none for a few minutes."));
    EXPECT_EQ(nodes[0]->userId, 0);
    EXPECT_EQ(Var(*nodes[0], "badpass"), "2");
}

TEST_F(PasswordWaitTest, JoiningWaitsForTheHashAndMakesTheAccountOnce) {
    auto joinUpToTheCharset = [this](Node& node, const std::string& handle) {
        for (const char* line : {"new", handle.c_str(), "pass1234", "pass1234", "Oslo"})
            harness->Input(node, line);
        ASSERT_EQ(node.state, 8);
    };
    Node& node = OpenAtLogin(kConnTelnet, "203.0.113.30");
    joinUpToTheCharset(node, "Ann Lee");
    harness->Input(node, "C");
    EXPECT_EQ(node.step, kStepNone);
    EXPECT_EQ(Var(node, "newPass"), "");
    HandleInputKey(node, 'a');  // a second answer while the hash is made: ignored
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
    ASSERT_TRUE(FinishAllWork(10000));
    const int64_t id = UserIdByHandle("Ann Lee");
    ASSERT_GT(id, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 1);
    EXPECT_EQ(QueryInt("SELECT charset FROM users WHERE id = :u", {{":u", id}}), kCharsetCp437);
    EXPECT_TRUE(CheckPassword(id, "pass1234"));
    EXPECT_EQ(node.userId, id);
    EXPECT_TRUE(Has(TakeText(node), "Welcome aboard, Ann Lee!"));

    // A caller who hangs up while the hash is made gets no account.
    Node& gone = OpenAtLogin(kConnTelnet, "203.0.113.31");
    joinUpToTheCharset(gone, "Gone Guy");
    harness->Input(gone, "U");
    HangUp(gone);
    CloseNode(gone);
    ASSERT_TRUE(FinishAllWork(10000));
    EXPECT_EQ(UserIdByHandle("Gone Guy"), 0);
    EXPECT_FALSE(WasLogged("node 2: new user Gone Guy"));
}

}  // namespace
