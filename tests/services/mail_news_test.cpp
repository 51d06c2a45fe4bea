// The news and mail handlers on sessions without a socket: their replies stay queued.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "platform/clock.h"
#include "services/nntp.h"
#include "services/pop3.h"
#include "services/smtp.h"
#include "support/temp_db.h"

namespace {

// Gives each test its own database with three users, two areas and a reply chain, and sessions
// that are plain local objects. Commands go straight to the handlers and the replies are read from
// the session's buffer.
class MailNews : public ::testing::Test {
  protected:
    // Belongs to the fixture object, which the test framework builds anew for each test, so rows
    // don't carry over.
    TempDb temp;
    void SetUp() override {
        // Has to come before any SQL. A failed ASSERT in SetUp also keeps the test body from
        // running.
        ASSERT_TRUE(temp.Open());
        ResetLineSessions();
        // Messages and areas are emptied first, so the fixed ids used below can't clash with rows
        // already there. The levels 50, 100 and 20 matter to the mail tests: 100 receives
        // postmaster's mail and 20 is too low for netmail.
        ASSERT_TRUE(ExecSql(
            "DELETE FROM messages; DELETE FROM areas;"
            "INSERT INTO users(id, handle, pass, level) VALUES(5, 'Ann Lee', '', 50), "
            "(6, 'Root', '', 100), (7, 'Ann_Lee2', '', 20);"
            "INSERT INTO areas(id, name, sort) VALUES(1, 'General Chat', 1), (2, 'Empty', 2);"))
            << LastSqlErrorText();
        // A chain of 25 replies: message 1 is the root, 26 the deepest.
        for (int i = 1; i <= 26; ++i)
            ASSERT_TRUE(
                ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, "
                        "posted, replyto) VALUES(:id, 1, 5, 'Ann Lee', 'S', 'B', 0, :r)",
                        {{":id", int64_t{i}}, {":r", int64_t{i - 1}}}));
    }
    // Undoes the FidoNet switch that the SMTP test turns on. Changes to BoardSettings are put back
    // by the tests that make them.
    void TearDown() override {
        ResetLineSessions();
        ResetFidoSettings();
    }
    // The user id stays at its default, so the session counts as not logged in until a test sets
    // one. The default level of 10 is enough to read the fixture's areas; level 0 is turned away.
    LineSession Session(int64_t protocol, int64_t level = 10) {
        LineSession s;
        s.protocol = protocol;
        s.level = level;
        return s;
    }
    // Empties the buffer as well as returning it, so each check sees just what was queued since
    // the last call. Calling it without using the result throws a reply away.
    static std::string Take(LineSession& s) {
        std::string out = s.outBuf;
        s.outBuf.clear();
        return out;
    }
};

}  // namespace

// The first half shows that access is checked before arguments; the second half follows one guest
// session, where the selected group and current article carry over from command to command.
TEST_F(MailNews, NntpOrderOfChecksAndGroups) {
    LineSession s = Session(kLineProtocolNntp, 0);  // guests off, not logged in
    // The group and article named here exist, so the 480 comes from the access check and not from
    // a failed lookup.
    for (const char* verb : {"LIST", "GROUP orvik.general-chat", "POST", "ARTICLE 1"}) {
        HandleNntpCommand(s, verb);
        EXPECT_EQ(Take(s).substr(0, 4), "480 ") << verb;
    }
    // Answered without a login, unlike the verbs above, and the verb is accepted in lower case.
    HandleNntpCommand(s, "mode reader");
    EXPECT_EQ(Take(s), "200 Reader mode, posting allowed after AUTHINFO\r\n");
    HandleNntpCommand(s, "DATE");
    // A three-digit code and a space, fourteen digits of date and time, then CR LF.
    EXPECT_EQ(Take(s).size(), 4u + 14u + 2u);

    LineSession g = Session(kLineProtocolNntp);
    // The name is matched without regard to case, and the reply gives the count, lowest and
    // highest number and the name in its own spelling.
    HandleNntpCommand(g, "GROUP ORVIK.GENERAL-CHAT");
    EXPECT_EQ(Take(g), "211 26 1 26 orvik.general-chat\r\n");
    HandleNntpCommand(g, "GROUP orvik.empty");
    // An empty group reports a highest number one below its lowest, which is how a news client
    // knows that it holds nothing.
    EXPECT_EQ(Take(g), "211 0 1 0 orvik.empty\r\n");
    // Selecting an empty group leaves no current article, so there is nothing to step on from.
    HandleNntpCommand(g, "NEXT");
    EXPECT_EQ(Take(g), "420 Current article number is invalid\r\n");
    HandleNntpCommand(g, "LIST ACTIVE orvik.e*");
    // Here the highest number comes before the lowest, the other way round from GROUP. The n says
    // that this session can't post.
    EXPECT_EQ(Take(g), "215 Newsgroups follow\r\norvik.empty 0 1 n\r\n.\r\n");
    // A guest may read but has to log in to post.
    HandleNntpCommand(g, "POST");
    EXPECT_EQ(Take(g).substr(0, 4), "480 ");
    HandleNntpCommand(g, "ARTICLE <3@far.away>");  // a foreign host, a number here
    EXPECT_EQ(Take(g).substr(0, 28), "220 0 <3@localhost> article\r");
    // Fetching by message id doesn't move the current article, and for the same reason the reply
    // carries 0 as its number.
    EXPECT_EQ(g.nntpArticle, 0);
    HandleNntpCommand(g, "STAT 3");  // in another group than the one selected
    EXPECT_EQ(Take(g), "423 No article with that number\r\n");
    HandleNntpCommand(g, "GROUP orvik.general-chat");
    Take(g);
    // With the right group selected the same number is found, and it becomes the current article,
    // which NEXT then moves from 3 to 4.
    HandleNntpCommand(g, "STAT 3");
    EXPECT_EQ(Take(g), "223 3 <3@localhost>\r\n");
    HandleNntpCommand(g, "NEXT");
    EXPECT_EQ(Take(g), "223 4 <4@localhost> retrieved\r\n");
    // An open range runs to the last article of the group, here 26.
    HandleNntpCommand(g, "XHDR subject 25-");
    EXPECT_EQ(Take(g), "221 Headers follow\r\n25 S\r\n26 S\r\n.\r\n");
    HandleNntpCommand(g, "IHAVE <1@x>");
    EXPECT_EQ(Take(g), "502 This server takes articles only by POST\r\n");
    // An empty line is ignored without a reply.
    HandleNntpCommand(g, "");
    EXPECT_EQ(Take(g), "");
}

TEST_F(MailNews, NntpReferencesWildmatsAndRanges) {
    MessageRow deepest;
    ASSERT_TRUE(LoadMessage(26, deepest));
    // Message 26 has 25 ancestors. The list keeps the 20 nearest and writes them oldest first, so
    // it starts at 6 and ends with the direct parent, 25.
    const std::string refs = ReferencesOf(deepest);
    EXPECT_EQ(refs.substr(0, 14), "<6@localhost> ");  // the 20 nearest: 6..25
    EXPECT_EQ(refs.substr(refs.size() - 15), " <25@localhost>");

    // The last pattern that matches decides, so the same two patterns give opposite answers when
    // swapped. A pattern must cover the whole name, case is ignored, and an empty list matches
    // nothing.
    const struct {
        const char *wildmats, *group;
        bool match;
    } cases[] = {
        {"orvik.*,!orvik.sysop", "orvik.sysop", false},
        {"!orvik.sysop,orvik.*", "orvik.sysop", true},
        {"orvik.*", "ORVIK.General", true},
        {"orvik.?eneral", "orvik.general", true},
        {"*chat", "orvik.general-chat", true},
        {"a*b*c", "aXXbYYbZc", true},
        {"orvik", "orvik.general", false},
        {"", "orvik.general", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GroupMatchesWildmats(c.wildmats, c.group), c.match) << c.wildmats;

    // The 4 passed below is the current article, used when the range is empty. An open end becomes
    // the largest 32-bit signed number. Text that isn't a range gives 0 to 0, which holds no
    // article because ids here start at 1.
    const struct {
        const char* range;
        int64_t from, to;
    } ranges[] = {{"7", 7, 7}, {"7-", 7, 2147483647}, {"7-9", 7, 9}, {"", 4, 4}, {"x", 0, 0}};
    for (const auto& r : ranges) {
        // Starts from values no row expects, so an output left unset would show.
        int64_t from = -1, to = -1;
        ParseArticleRange(r.range, 4, from, to);
        EXPECT_EQ(from, r.from) << r.range;
        EXPECT_EQ(to, r.to) << r.range;
    }
    // A two-digit year of 26 is read as 2026, giving the same moment as the long form. 70 is read
    // as 1970, where the count starts at 0.
    EXPECT_EQ(ParseNewnewsDate("260101", "120000"), ParseNewnewsDate("20260101", "120000"));
    EXPECT_EQ(ParseNewnewsDate("700101", "000000"), 0);
    // The accent is folded away, the space becomes a hyphen, and the rest is lower-cased behind
    // the common prefix.
    EXPECT_EQ(NntpGroupName("Café Talk"), "orvik.cafe-talk");
}

// Uses a session put straight into the logged-in state for the maildrop commands, checks the
// rendering and size helpers that those commands rest on, then uses a second session for the login
// rules.
TEST_F(MailNews, Pop3MarksNumbersAndExcerpts) {
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) "
                    "VALUES(6, 'Root', 5, 'Hi', 'one\r\ntwo', 0)"));
    LineSession s = Session(kLineProtocolPop3);
    s.userId = 5;
    // Holds the mail ids of the three rows above. A client's message number is the position here
    // plus one, and deletedMarks must have an entry for each position.
    s.maildrop = {1, 2, 3};
    s.deletedMarks = {0, 0, 0};
    // The steps share one session and their order matters: DELE 2 is what makes the second DELE
    // fail and drops 2 from the UIDL list. Message 3 keeps its number, since a deletion is just a
    // mark. USER is unknown here because the session is already logged in.
    const struct {
        const char *command, *reply;
    } steps[] = {
        {"LIST 0", "-ERR No such message\r\n"},           {"LIST 4", "-ERR No such message\r\n"},
        {"LIST word", "-ERR No such message\r\n"},        {"DELE 2", "+OK Message 2 deleted\r\n"},
        {"DELE 2", "-ERR That message is deleted\r\n"},   {"UIDL 3", "+OK 3 mail-3\r\n"},
        {"UIDL", "+OK\r\n1 mail-1\r\n3 mail-3\r\n.\r\n"}, {"", "-ERR Unknown command\r\n"},
        {"USER x", "-ERR Unknown command\r\n"},           {"NOOP", "+OK\r\n"},
    };
    for (const auto& step : steps) {
        Pop3Command(s, step.command);
        EXPECT_EQ(Take(s), step.reply) << step.command;
    }
    const std::string text = RenderMailMessage(1);
    // The body was stored with CR LF and no final line end; it is rendered with bare LFs and one
    // at the end. The ten characters take in the blank line after the headers.
    EXPECT_EQ(text.substr(text.size() - 10), "\n\none\ntwo\n");
    Pop3Command(s, "STAT");
    // Two unmarked messages remain. They differ from each other just by one-digit ids, so each has
    // the size of message 1.
    EXPECT_EQ(Take(s), "+OK 2 " + std::to_string(2 * Pop3Octets(text)) + "\r\n");
    // Zero body lines still leaves the headers and the blank line: the 8 characters cut are
    // "one\ntwo\n". Asking for one line cuts the 4 of "two\n".
    EXPECT_EQ(Pop3TopExcerpt(text, 0), text.substr(0, text.size() - 8));
    EXPECT_EQ(Pop3TopExcerpt(text, 1), text.substr(0, text.size() - 4));
    // Asking for more lines than there are gives the whole text, with the missing final LF added.
    // Text without a blank line comes back unchanged.
    EXPECT_EQ(Pop3TopExcerpt("H: x\n\nlast", 5), "H: x\n\nlast\n");
    EXPECT_EQ(Pop3TopExcerpt("no body\n", 2), "no body\n");
    EXPECT_EQ(RenderMailMessage(99), "");
    // Sizes are counted as sent, with CR LF for each LF, and in bytes: 3 for the first line, then
    // 2 for the accented letter and 2 for its line end.
    EXPECT_EQ(Pop3Octets("a\n\xC3\xA9\n"), 7);

    LineSession a = Session(kLineProtocolPop3);
    Pop3Command(a, "PASS x");
    EXPECT_EQ(Take(a), "-ERR USER first\r\n");
    Pop3Command(a, "USER Ann");
    Take(a);
    // Set to a known value because the refusal below names the TLS port.
    TlsPortByProtocol[kLineProtocolPop3] = 1995;
    Pop3Command(a, "STLS");
    EXPECT_EQ(Take(a), "-ERR STLS isn't possible now\r\n");
    BoardSettings.plain_passwords = 0;
    Pop3Command(a, "PASS secret");
    EXPECT_EQ(Take(a), "-ERR [AUTH] Passwords only over TLS here: port 1995\r\n");
    // The password was turned down unread, so it must not count as a failed login.
    EXPECT_EQ(a.failures, 0);
    BoardSettings.plain_passwords = 1;
}

TEST_F(MailNews, SmtpRecipientsAndPaths) {
    // FidoNet addresses are accepted while this is on; the part after the table turns it off and
    // expects a different refusal.
    FidoSettings.on = true;
    // A target of "u:" names a local user by id and "n:" a netmail name and address; a refused
    // address gives an empty target and fills in the reply instead. Dots and underscores stand for
    // the space in a handle. Host labels read from the right of the node address: p3.f2.n250.z2
    // becomes 2:250/2.3, point 0 is left out, and of two zones the last one counts. The FidoNet
    // domain has to end the address.
    const struct {
        int64_t level;
        const char *address, *target, *reply;
    } cases[] = {
        {50, "postmaster", "u:6", ""},
        {50, "Ann_Lee@LOCALHOST", "u:5", ""},
        {50, "Ann_Lee2@[127.0.0.1]", "u:7", ""},
        {50, "ann.lee@localhost", "u:5", ""},
        {50, "nobody@localhost", "", "550 5.1.1 Nobody called nobody here"},
        {50, "", "", "550 5.1.1 Nobody called  here"},
        {50, "x@example.com", "",
         "550 5.7.1 This server only delivers to Orvik BBS's own callers (and FidoNet)"},
        {50, "John_Smith@p3.f2.n250.z2.fidonet.org", "n:John Smith@2:250/2.3", ""},
        {50, "J@f2.n250.z2.z3.fidonet.net", "n:J@3:250/2", ""},
        {50, "J@p0.f2.n250.z2.fidonet.org", "n:J@2:250/2", ""},
        {50, "J@f2.n250.fidonet.org", "", "550 5.1.3 That FidoNet address needs a zone and a net"},
        {20, "J@f2.n250.z2.fidonet.org", "", "550 5.7.1 Netmail isn't available to you"},
        {50, "J@fidonet.org.example", "",
         "550 5.7.1 This server only delivers to Orvik BBS's own callers (and FidoNet)"},
    };
    for (const auto& c : cases) {
        // A new session for each row, since the level is part of the case.
        LineSession s = Session(kLineProtocolSmtp, c.level);
        std::string reply;
        EXPECT_EQ(SmtpRecipientTarget(s, c.address, reply), c.target) << c.address;
        EXPECT_EQ(reply, c.reply) << c.address;
    }
    FidoSettings.on = false;
    LineSession s = Session(kLineProtocolSmtp, 50);
    std::string reply;
    EXPECT_EQ(SmtpRecipientTarget(s, "J@f2.n250.z2.fidonet.org", reply), "");
    EXPECT_EQ(reply, "550 5.7.1 This BBS isn't on FidoNet");

    // Angle brackets mark off the address, and parameters after it are ignored. Without brackets
    // the address must follow the colon at once and ends at the first space, so "TO: ann@x" yields
    // nothing.
    EXPECT_EQ(SmtpPathAddress("TO:<ann@x> SIZE=10"), "ann@x");
    EXPECT_EQ(SmtpPathAddress("TO: ann@x"), "");
    EXPECT_EQ(SmtpPathAddress("FROM:ann@x BODY=8BITMIME"), "ann@x");

    LineSession t = Session(kLineProtocolSmtp);
    // One session runs through these in order. After AUTH LOGIN the next two lines are taken as
    // the handle and the password, not as commands, so the empty line is an answer to a prompt.
    const struct {
        const char *line, *reply;
    } steps[] = {
        {"MAIL FROM:<a@b>", "530 5.7.0 Log in first (AUTH, with your BBS handle and password)\r\n"},
        {"RCPT TO:<a@b>", "530 5.7.0 Log in first\r\n"},
        {"DATA", "503 5.5.1 RCPT first\r\n"},
        {"AUTH CRAM-MD5", "504 5.5.4 PLAIN or LOGIN\r\n"},
        {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
        {"QW5u", "334 UGFzc3dvcmQ6\r\n"},
        {"", ""},
        {"HELO me", "250 localhost\r\n"},
        {"VRFY x", "252 2.5.0 Send it and see\r\n"},
        {"BOGUS", "500 5.5.2 Unknown command\r\n"},
    };
    // Makes the password answer below be refused, while the prompts before it still go out.
    BoardSettings.plain_passwords = 0;
    for (const auto& step : steps) {
        SmtpCommand(t, step.line);
        std::string got = Take(t);
        // This row's reply field isn't compared; the real answer, which names the TLS port, is
        // checked here instead.
        if (std::string(step.line).empty()) {
            // The password answer: refused on a plain port, nothing counted.
            EXPECT_EQ(got, "538 5.7.11 Passwords only over TLS here: port 2465\r\n");
            EXPECT_EQ(t.failures, 0);
            // The login exchange is over, so the HELO that follows is read as a command again.
            EXPECT_EQ(t.sessionStep, 0);
            continue;
        }
        EXPECT_EQ(got, step.reply) << step.line;
    }
    BoardSettings.plain_passwords = 1;
    EXPECT_EQ(Base64Text("QW5u"), "Ann");
}

// Asks for more rows than one part of a reply holds and collects the parts by hand, then checks
// that nothing was lost, repeated or cut where they meet.
TEST_F(MailNews, LongOverviewsGoOutAPartAtATime) {
    // Adds 1200 messages with ids 100 to 1299, each answering the one before it.
    ASSERT_TRUE(ExecSql(
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1299) "
        "INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted, replyto) "
        "SELECT i, 1, 5, 'Ann Lee', 'Many', 'B', 0, i - 1 FROM n"));
    LineSession s = Session(kLineProtocolNntp);
    HandleNntpCommand(s, "GROUP orvik.general-chat");
    HandleNntpCommand(s, "OVER 1-");
    int parts = 1;
    std::string all = Take(s);
    while (s.moreReply) {
        // Each call queues another part, and true means it was the last. The callback has to be
        // cleared then, or the loop would go on calling it.
        if (s.moreReply(s)) s.moreReply = nullptr;
        all += Take(s);
        ++parts;
    }
    // At least three parts, so the test covers a part that has another on both sides.
    EXPECT_GT(parts, 2);
    size_t lines = 0;
    // Adds 1 for each LF, the comparison counting as 0 or 1.
    for (char c : all) lines += c == '\n';
    EXPECT_EQ(lines, 1u + 1u + 26u + 1200u + 1u);  // 211, 224, the rows and "."
    EXPECT_NE(all.find("\r\n1299\tMany\t"), std::string::npos);
    EXPECT_EQ(all.substr(all.size() - 3), ".\r\n");
    // References across a part's edge still come from the chain.
    const size_t at = all.find("\r\n600\t");
    // Stops here when the row is missing, as the next search starts from this position.
    ASSERT_NE(at, std::string::npos);
    // The tab right after the id shows that the direct parent closes the references column.
    EXPECT_NE(all.find("<599@localhost>\t", at), std::string::npos);
}

// Checks that the sizes worked out for overview lines and for HDR agree with what an article would
// take on the wire, for bodies stored with odd line ends.
TEST_F(MailNews, OverviewSizesAreThoseOfTheBodyAsSent) {
    // The body goes out without CRs and with a final LF; :bytes counts it as CR LF lines.
    const struct {
        // "a\r\nb\r\n" is two letters and two line ends, 6 bytes. An empty body still goes out as
        // one empty line of 2 bytes. Stray CRs don't count, so "x\r" is 3 bytes, and "one\ntwo" is
        // 6 letters and two line ends, 10 bytes.
        const char* body;
        const char *bytes, *lines;
    } cases[] = {
        {"a\r\nb\r\n", "6", "2"}, {"abc", "5", "1"},  {"", "2", "1"},
        {"x\r", "3", "1"},        {"\r\r", "2", "1"}, {"one\ntwo", "10", "2"},
    };
    // Well above the fixture's ids 1 to 26, and raised for every case so that each body has an
    // article of its own.
    int64_t id = 2000;
    for (const auto& c : cases) {
        ASSERT_TRUE(
            ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, "
                    "posted) VALUES(:id, 1, 5, 'Ann Lee', 'Sizes', :b, 0)",
                    {{":id", id}, {":b", std::string(c.body)}}));
        LineSession s = Session(kLineProtocolNntp);
        HandleNntpCommand(s, "GROUP orvik.general-chat");
        Take(s);
        HandleNntpCommand(s, "OVER " + std::to_string(id));
        const std::string over = Take(s);
        // The closing dot is part of the search text, which pins the two numbers to the last
        // columns of the single row.
        EXPECT_NE(over.find(std::string("\t") + c.bytes + "\t" + c.lines + "\r\n.\r\n"),
                  std::string::npos)
            << over;
        HandleNntpCommand(s, "HDR :bytes " + std::to_string(id));
        EXPECT_NE(Take(s).find(std::to_string(id) + " " + c.bytes + "\r\n"), std::string::npos);
        ++id;
    }
}

// NEWNEWS is given a GMT time while posts are stored as local clock seconds, so the time must be
// converted with the offset in force on that date.
TEST_F(MailNews, NewnewsInGmtUsesTheOffsetOfThatTime) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may change the text behind the pointer; after that the pointer
    // only tells whether TZ was set.
    const std::string old = saved ? saved : "";
    setenv("TZ", "Europe/London", 1);
    tzset();
    // Stored at 12:00 British Summer Time, which is 11:00 UTC, whatever today's offset is.
    ASSERT_TRUE(
        ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) "
                "VALUES(500, 2, 5, 'Ann Lee', 'Summer', 'B', :p)",
                {{":p", MakeLocalSeconds(2026, 7, 15, 12, 0, 0)}}));
    LineSession s = Session(kLineProtocolNntp);
    // 11:00:00 GMT is 12:00:00 on the stored clock, exactly when the message was posted, and a
    // post at the given moment is included.
    HandleNntpCommand(s, "NEWNEWS orvik.empty 20260715 110000 GMT");
    const std::string at = Take(s);
    // One second later leaves it out. The date is in its short form here, so both forms go through
    // the conversion.
    HandleNntpCommand(s, "NEWNEWS orvik.empty 260715 110001 GMT");
    const std::string after = Take(s);
    if (saved)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    // The zone is back to what it was before the checks, which just compare text already
    // collected.
    tzset();
    EXPECT_EQ(at, "230 List of new articles follows\r\n<500@localhost>\r\n.\r\n");
    EXPECT_EQ(after, "230 List of new articles follows\r\n.\r\n");
}

// References are built for an article's header, for a single overview line and for a range of
// them. Each must give the same list, with missing parents and loops handled alike.
TEST_F(MailNews, ReferencesFollowTheChainAsStoredWhereverTheyAreMade) {
    // 30 replies to a message that is gone; 40 and 41 answer each other.
    ASSERT_TRUE(ExecSql(
        "INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted, replyto) "
        "VALUES(30, 1, 5, 'Ann Lee', 'S', 'B', 0, 9999), (40, 1, 5, 'Ann Lee', 'S', 'B', 0, 41), "
        "(41, 1, 5, 'Ann Lee', 'S', 'B', 0, 40)"));
    std::string loop;
    // Going up from 41 the parents are 40, 41, 40 and so on, and the limit of 20 ends the walk.
    // Oldest first, the list therefore starts with 41 and closes with 40, the direct parent.
    for (int i = 0; i < 20; ++i) loop += i % 2 ? " <40@localhost>" : " <41@localhost>";
    // A parent that is gone is still named, but nothing above it can be followed. The loop text
    // was built with a leading space, which substr drops.
    const struct {
        int64_t id;
        std::string refs;
    } cases[] = {
        {1, ""},
        {2, "<1@localhost>"},
        {4, "<1@localhost> <2@localhost> <3@localhost>"},
        {30, "<9999@localhost>"},
        {41, loop.substr(1)},
    };
    LineSession s = Session(kLineProtocolNntp);
    HandleNntpCommand(s, "GROUP orvik.general-chat");
    Take(s);
    for (const auto& c : cases) {
        MessageRow m;
        ASSERT_TRUE(LoadMessage(c.id, m));
        EXPECT_EQ(ReferencesOf(m), c.refs) << c.id;
        // The article's header and the overview line (alone and in a range) say the same.
        HandleNntpCommand(s, "HEAD " + std::to_string(c.id));
        const std::string head = Take(s);
        // The header must be absent, not empty, when there are no parents.
        EXPECT_EQ(head.find("References: ") == std::string::npos, c.refs.empty()) << head;
        if (!c.refs.empty()) {
            EXPECT_NE(head.find("\r\nReferences: " + c.refs + "\r\n"), std::string::npos) << head;
        }
        // The second range starts one number earlier, so the row is usually reached after its
        // neighbour and not as the first one.
        for (const std::string& range : {std::to_string(c.id), std::to_string(c.id - 1) + "-"}) {
            HandleNntpCommand(s, "OVER " + range);
            std::string over = Take(s);
            // An open range can be too long for one part, so the remaining parts are collected
            // before searching.
            while (s.moreReply) {
                if (s.moreReply(s)) s.moreReply = nullptr;
                over += Take(s);
            }
            // The LF before and the tab after the number keep 1 from matching inside 41.
            const size_t at = over.find("\n" + std::to_string(c.id) + "\t");
            ASSERT_NE(at, std::string::npos) << range;
            // The tabs on both sides make this the whole column; for message 1 it is an empty one.
            EXPECT_NE(over.find("\t" + c.refs + "\t", at), std::string::npos) << range;
        }
    }
    // The deepest of the first chain: its 20 nearest parents, read the same both ways.
    HandleNntpCommand(s, "HEAD 26");
    EXPECT_NE(Take(s).find("References: <6@localhost> <7@localhost> "), std::string::npos);
}

// A message id can be asked for without selecting a group, so the area's read level has to be
// checked on that path too.
TEST_F(MailNews, ArticlesAreServedOnlyWhereTheSessionMayRead) {
    // Area 3 needs level 90, and message 51 points to an area that has no row.
    ASSERT_TRUE(ExecSql(
        "INSERT INTO areas(id, name, sort, readlevel) VALUES(3, 'Staff', 3, 90);"
        "INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) "
        "VALUES(50, 3, 6, 'Root', 'Staff only', 'B', 0), (51, 77, 6, 'Root', 'No area', 'B', 0)"));
    // An article the session may not read gets the same 430 as one that can't be found. STAT and
    // HEAD are held to the same rule as ARTICLE, and level 90 is just enough for an area that asks
    // for 90.
    const struct {
        int64_t level;
        const char* command;
        const char* reply;
    } cases[] = {
        {50, "ARTICLE <50@localhost>", "430 "},
        {50, "HEAD <51@localhost>", "430 "},
        {50, "STAT <1@localhost>", "223 0 <1@localhost>"},
        {90, "STAT <50@localhost>", "223 0 <50@localhost>"},
        {100, "STAT <51@localhost>", "430 "},  // a missing area is read by nobody
        {100, "ARTICLE <50@localhost>", "220 0 <50@localhost> article\r\nPath: "},
    };
    for (const auto& c : cases) {
        LineSession s = Session(kLineProtocolNntp, c.level);
        HandleNntpCommand(s, c.command);
        // Compares the start of the reply only, as an article's headers follow it.
        EXPECT_EQ(Take(s).rfind(c.reply, 0), 0u) << c.level << " " << c.command;
    }
    LineSession s = Session(kLineProtocolNntp, 100);
    HandleNntpCommand(s, "ARTICLE <50@localhost>");
    // The group is taken from the message's own area, since this session has selected none.
    EXPECT_NE(Take(s).find("\r\nNewsgroups: orvik.staff\r\n"), std::string::npos);
}

// Serving an article notes how far a user has read, and the notes are written to the database
// together when PumpLineSessions runs.
TEST_F(MailNews, ReadingMarksOfAPassAreWrittenTogetherByThePump) {
    // Gives -1 when no row exists, which tells "never written" from any real message id.
    auto mark = [](int64_t user) {
        return QueryInt("SELECT msgid FROM lastread WHERE user = :u AND area = 1", {{":u", user}},
                        -1);
    };
    LineSession ann = Session(kLineProtocolNntp, 50);
    ann.userId = 5;
    LineSession root = Session(kLineProtocolNntp, 100);
    root.userId = 6;
    // Has no user id, so what it reads must leave no mark.
    LineSession guest = Session(kLineProtocolNntp);
    // Goes through pointers so that the sessions themselves are changed and not copies of them.
    for (LineSession* s : {&ann, &root, &guest}) HandleNntpCommand(*s, "GROUP orvik.general-chat");
    // 4 is read after 5 on purpose: the mark is the highest number served, not the latest. 9 and
    // 10 are higher still but are asked for with verbs that don't count as reading.
    for (const char* line : {"ARTICLE 3", "BODY 5", "ARTICLE 4", "HEAD 9", "STAT 10"})
        HandleNntpCommand(ann, line);
    // Reading by message id raises the mark too, though it doesn't move the current article.
    HandleNntpCommand(root, "ARTICLE <7@localhost>");
    HandleNntpCommand(guest, "ARTICLE 12");
    EXPECT_EQ(mark(5), -1);  // nothing written before the pass ends
    PumpLineSessions();
    EXPECT_EQ(mark(5), 5);  // the highest article or body served; HEAD and STAT raise nothing
    EXPECT_EQ(mark(6), 7);
    // One row for each of the two users; the guest's ARTICLE 12 added none.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM lastread"), 2);
    // A later pass raises it again and never lowers it.
    HandleNntpCommand(ann, "ARTICLE 2");
    HandleNntpCommand(ann, "BODY 20");
    PumpLineSessions();
    EXPECT_EQ(mark(5), 20);
    // Lower than the stored 20, so this pass has to leave the row as it is.
    HandleNntpCommand(ann, "ARTICLE 8");
    PumpLineSessions();
    EXPECT_EQ(mark(5), 20);
}

// Checks that a From field worked out for one row isn't carried over to a row by somebody else.
TEST_F(MailNews, OverviewFromFieldsFollowEachWriterOfARange) {
    // The order makes the writer stay the same from 60 to 61, change at 62 and change back at 63.
    // The last two have user id 0 and are known just by name; 65 shares its name with user 5 and
    // gets the same field.
    ASSERT_TRUE(
        ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) VALUES"
                "(60, 1, 5, 'Ann Lee', 'S', 'B', 0), (61, 1, 5, 'Ann Lee', 'S', 'B', 0),"
                "(62, 1, 6, 'Root', 'S', 'B', 0), (63, 1, 5, 'Ann Lee', 'S', 'B', 0),"
                "(64, 1, 0, 'J\xC3\xB6rg', 'S', 'B', 0), (65, 1, 0, 'Ann Lee', 'S', 'B', 0)"));
    LineSession s = Session(kLineProtocolNntp);
    HandleNntpCommand(s, "GROUP orvik.general-chat");
    Take(s);
    HandleNntpCommand(s, "OVER 60-65");
    const std::string over = Take(s);
    // Each text runs from the line end before the number to the tab after the address, so subject
    // and From must both belong to that row. A name outside ASCII is encoded for display, while
    // its address just drops the letter.
    for (const char* line :
         {"\r\n60\tS\tAnn Lee <Ann_Lee@localhost>\t", "\r\n61\tS\tAnn Lee <Ann_Lee@localhost>\t",
          "\r\n62\tS\tRoot <Root@localhost>\t", "\r\n63\tS\tAnn Lee <Ann_Lee@localhost>\t",
          "\r\n64\tS\t=?UTF-8?B?SsO2cmc=?= <Jrg@localhost>\t",
          "\r\n65\tS\tAnn Lee <Ann_Lee@localhost>\t"})
        EXPECT_NE(over.find(line), std::string::npos) << line << over;
}
