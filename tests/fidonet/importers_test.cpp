// The importers on small fixtures written here from the formats' layouts: a JAM base (with a
// deleted message, a UTF-8 kludge and a text offset past the .jdt), a Synchronet base (with a
// deleted and an LZH message), a CSV list and a user.tab; and the nodelist import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "fidonet/import_base.h"
#include "fidonet/import_command.h"
#include "fidonet/nodelist.h"
#include "platform/clock.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

// Builds message bases, user lists and a nodelist as files in a temporary folder, runs the
// importers on them and checks the database rows, the return values and the printed text. Put16
// and Put32 lay down little-endian numbers and grow the string as needed; WriteJam and SmbHeader
// use them to make the binary formats. The fixture captures stdout for the whole test, and
// Printed() hands over what has gathered so far. Importers return the number of new entries, or -1
// when a file is missing or refused.
void Put32(std::string& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4, '\0');
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& b, size_t at, uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2, '\0');
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

struct JamMessage {
    uint32_t number = 0, replyTo = 0, attributes = 0;
    std::string from, to, subject, msgid, text;
    bool utf8Kludge = false;
    uint32_t textOffset = 0xFFFFFFFF;  // where the text is: past the end unless written
};

// Writes the .jhr as a 1024-byte file header followed by the messages back to back, each a 76-byte
// header and its subfields. The texts go end to end into the .jdt.
void WriteJam(const std::string& base, const std::vector<JamMessage>& messages) {
    // The length 4 keeps the zero byte of the signature, which a plain C string would lose.
    std::string jhr("JAM\0", 4), jdt;
    jhr.resize(1024, '\0');
    for (const JamMessage& m : messages) {
        std::string sub;
        // A subfield is an 8-byte head (id, a zero word, the data length) and then the data, with
        // no padding.
        auto field = [&](uint16_t id, const std::string& data) {
            std::string f;
            Put16(f, 0, id);
            Put16(f, 2, 0);
            Put32(f, 4, uint32_t(data.size()));
            sub += f + data;
        };
        field(2, m.from);
        if (!m.to.empty()) field(3, m.to);
        if (!m.msgid.empty()) field(4, m.msgid);
        field(6, m.subject);
        if (m.utf8Kludge) field(2000, "CHRS: UTF-8 4");
        std::string h("JAM\0", 4);
        h.resize(76, '\0');
        // The subfield length tells a reader where the next message header starts, so sub has to
        // be complete before this.
        Put32(h, 8, uint32_t(sub.size()));
        Put32(h, 24, m.replyTo);
        // Each message gets its own date from its number: message 18 is posted at 1700000018.
        Put32(h, 36, 1700000000 + m.number);
        Put32(h, 48, m.number);
        Put32(h, 52, m.attributes);
        // Without an offset of its own, a message points at the end of the .jdt so far and its
        // text is added there. With one, nothing is added, but the header still claims the text's
        // length.
        uint32_t offset = m.textOffset;
        if (offset == 0xFFFFFFFF) {
            offset = uint32_t(jdt.size());
            jdt += m.text;
        }
        Put32(h, 60, offset);
        Put32(h, 64, uint32_t(m.text.size()));
        jhr += h + sub;
    }
    std::ofstream(base + ".jhr", std::ios::binary) << jhr;
    std::ofstream(base + ".jdt", std::ios::binary) << jdt;
}

class ImportersTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES('Ann', 'x', 50, 1)");
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        // The capture must be ended here: gtest allows only one stdout capture at a time, and the
        // next test's SetUp starts another.
        testing::internal::GetCapturedStdout();
        ResetFidoSettings();
    }
    // What the tools printed so far (and the log lines).
    std::string printed;
    // Reading the capture ends it, so it is started again at once. The text is kept in printed, so
    // a later call still returns what earlier calls returned, with the log lines after it.
    std::string Printed() {
        printed += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        std::string all = printed;
        for (const auto& l : CaughtLog::Lines()) all += l + "\n";
        return all;
    }
};

TEST_F(ImportersTest, JamBaseIsImportedOnceWithRepliesCharsetsAndCleanBodies) {
    const std::string base = dir + "general";
    auto jam = [](uint32_t number, const std::string& from, const std::string& subject,
                  const std::string& text) {
        JamMessage m;
        m.number = number;
        m.from = from;
        m.subject = subject;
        m.text = text;
        return m;
    };
    std::vector<JamMessage> messages = {
        jam(17, "Ann", "First", "Hello\r\x01PID: x\rSEEN-BY: 1/1\rbye  \r\r\r"),
        jam(18, "Bj\xC3\xB6rk", "Caf\xC3\xA9", "utf \xC3\xA9"),
        jam(19, "Old", "Gone", "deleted"),
        jam(20, "K\x82", "\xFF", "x \xE9"),
        jam(21, "Cp", "cp437", "caf\x82"),
        jam(22, "Far", "Past the end", "lost")};
    messages[1].replyTo = 17;
    messages[1].to = "Ann";
    messages[1].msgid = "1:2/3 abc";
    // The top attribute bit marks message 19 as deleted, so five of the six are imported.
    messages[2].attributes = 0x80000000u;
    // The kludge promises UTF-8, but 0xFF and 0xE9 aren't valid there. The message must still be
    // imported, so it counts among the five.
    messages[3].utf8Kludge = true;
    messages[5].textOffset = 1u << 31;
    WriteJam(base, messages);
    // Area names match without regard to case: the call that runs second finds the area the first
    // one made.
    EXPECT_EQ(FindOrMakeImportArea("General"), FindOrMakeImportArea("GENERAL"));
    const int64_t area = FindOrMakeImportArea("General");
    ASSERT_GT(area, 0);
    EXPECT_EQ(ReadJamBase(base, area), 5);
    auto row = [&](const std::string& msgid) {
        return QueryRow("SELECT * FROM messages WHERE msgid = :m AND area = :a",
                        {{":m", msgid}, {":a", area}});
    };
    // A message without a MSGID of its own gets one made from the format, the base name and its
    // number. This is also how a second run can recognise it.
    const auto first = row("import jam general 17");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Text("body"), "Hello\nbye\n");
    EXPECT_EQ(first->Int("fromuser"), QueryInt("SELECT id FROM users WHERE handle = 'Ann'"));
    EXPECT_EQ(first->Text("toname"), "All");
    EXPECT_EQ(first->Int("exported"), 1);
    // Message 18 has no charset kludge, yet its bytes are valid UTF-8 and stay as they are. Its
    // reply link, JAM number 17, is turned into the database id of the first message.
    const auto reply = row("1:2/3 abc");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text("fromname"), "Bj\xC3\xB6rk");
    EXPECT_EQ(reply->Text("subject"), "Caf\xC3\xA9");
    EXPECT_EQ(reply->Int("replyto"), first->Int("id"));
    EXPECT_EQ(reply->Int("posted"), 1700000018);
    EXPECT_FALSE(row("import jam general 19"));
    // 0x82 alone isn't valid UTF-8, so it is read as CP437, where it is é.
    EXPECT_EQ(row("import jam general 21")->Text("body"), "caf\xC3\xA9\n");
    // A text offset past the .jdt costs the message its body, not its place in the area.
    EXPECT_EQ(row("import jam general 22")->Text("body"), "");
    EXPECT_EQ(QueryInt("SELECT posts FROM users WHERE handle = 'Ann'"), 1);

    // 0 means nothing new, which is different from the -1 of a refused base.
    EXPECT_EQ(ReadJamBase(base, area), 0);
    EXPECT_NE(Printed().find("5 were here already."), std::string::npos);

    // Refusals: a header file of 1023 bytes, missing files.
    std::ofstream(dir + "short.jhr") << std::string("JAM") + std::string(1020, '\0');
    std::ofstream(dir + "short.jdt") << "";
    EXPECT_EQ(ReadJamBase(dir + "short", area), -1);
    EXPECT_EQ(ReadJamBase(dir + "none", area), -1);
    const std::string printed = Printed();
    EXPECT_NE(printed.find(dir + "short.jhr isn't a JAM header file."), std::string::npos);
    EXPECT_NE(printed.find("There's no JAM base " + dir + "none (" + dir + "none.jhr and .jdt)."),
              std::string::npos);
}

TEST_F(ImportersTest, CommandLineChecksItsArgumentsAndAreas) {
    // True comes back even with bad arguments, so it doesn't tell that anything was imported; the
    // printed text does.
    EXPECT_TRUE(RunImportCommand("-import-jam", {dir + "x"}));
    EXPECT_TRUE(RunImportCommand("-import-jam", {dir + "x", "999"}));
    EXPECT_TRUE(RunImportCommand("-import-users", {}));
    const std::string printed = Printed();
    EXPECT_NE(printed.find("usage: orvik -import-jam <base (the path without its extension)> "
                           "<area number or name>"),
              std::string::npos);
    // 999 is taken as an area id, and no area is made for an id that doesn't exist.
    EXPECT_NE(printed.find("There's no area 999."), std::string::npos);
    EXPECT_NE(printed.find("usage: orvik -import-users <file>"), std::string::npos);
    // "007" is a name, not an id.
    const int64_t made = FindOrMakeImportArea("007");
    EXPECT_GT(made, 0);
    EXPECT_EQ(QueryText("SELECT description FROM areas WHERE id = :i", {{":i", made}}), "Imported");
    // The id written in plain decimal finds the same area again, where "007" was taken as a name.
    EXPECT_EQ(FindOrMakeImportArea(std::to_string(made)), made);
}

// Makes one message header: 70 fixed bytes, then 10 bytes for each data entry, then each header
// field as type, length and text. The data count at offset 68 tells a reader where the fields
// begin.
std::string SmbHeader(uint32_t number, uint32_t attributes, uint16_t type, uint32_t dataOffset,
                      const std::vector<std::pair<uint16_t, std::string>>& fields,
                      const std::vector<std::pair<uint32_t, uint32_t>>& data) {
    std::string h("SHD\x01", 4);
    h.resize(70, '\0');
    Put16(h, 4, type);
    Put16(h, 10, attributes);
    Put16(h, 18, 2024);
    // The date is packed into bits below a separate year: month 3, day 5, hour 14, minute 7,
    // second 9 give 0xCAE1C9. The test expects the same moment back as local time.
    Put32(h, 20, (3u << 22) | (5u << 17) | (14u << 12) | (7u << 6) | 9u);
    Put32(h, 32, number);
    Put32(h, 64, dataOffset);
    Put16(h, 68, uint32_t(data.size()));
    for (const auto& [off, len] : data) {
        std::string d;
        Put16(d, 0, 0);
        Put32(d, 2, off);
        Put32(d, 6, len);
        h += d;
    }
    for (const auto& [t, text] : fields) {
        std::string f;
        Put16(f, 0, t);
        Put16(f, 2, uint32_t(text.size()));
        h += f + text;
    }
    // The length covers the fields too, so it is written last. Message 1 comes to 70 + 10 + 7 + 13
    // + 4 = 104 bytes.
    Put16(h, 8, uint32_t(h.size()));
    return h;
}

TEST_F(ImportersTest, SynchronetBaseLeavesOutDeletedAndCompressedMessages) {
    std::string shd("SMB\x1a", 4), sdt, sid;
    shd.resize(256, '\0');
    // Adds one message to the three files. Its data is a two-byte code, the text and two zero
    // bytes, and the entry's length counts all of them: the 11 characters of message 1 take 15
    // bytes, so message 2 starts at 15.
    auto add = [&](uint32_t number, uint32_t attributes, uint16_t code, const std::string& text) {
        const uint32_t off = uint32_t(sdt.size());
        std::string d;
        Put16(d, 0, code);
        sdt += d + text + std::string(2, '\0');
        const std::string h =
            SmbHeader(number, attributes, 0, off,
                      {{0, "Ann"}, {96, "Subject " + std::to_string(number)}, {164, ""}},
                      {{0, uint32_t(2 + text.size() + 2)}});
        std::string rec(20, '\0');
        // The index record holds the header's offset, so it must be taken before the header is
        // appended. The first one is 256, right after the file header.
        Put32(rec, 8, uint32_t(shd.size()));
        shd += h;
        sid += rec;
    };
    add(1, 0, 0, "plain\r\nline");
    add(2, 0x10, 0, "deleted");
    add(3, 0, 9, "lzh bytes");
    add(4, 0, 5, "unknown code");
    std::string bad(20, '\0');
    Put32(bad, 8, 0xFFFFFFF0u);  // outside the header file
    // "partial" is 7 bytes, less than a 20-byte index record. Neither it nor the record before it
    // may stop the import or add to the count.
    sid += bad + "partial";
    const std::string base = dir + "sbbs";
    std::ofstream(base + ".shd", std::ios::binary) << shd;
    std::ofstream(base + ".sdt", std::ios::binary) << sdt;
    std::ofstream(base + ".sid", std::ios::binary) << sid;
    const int64_t area = FindOrMakeImportArea("Sync");
    // Messages 1 and 4 count. Code 5 isn't understood, but unlike LZH it leaves the message in,
    // with an empty body.
    EXPECT_EQ(ReadSmbBase(base, area), 2);
    EXPECT_NE(Printed().find("1 compressed (LZH) messages were left out."), std::string::npos);
    EXPECT_EQ(QueryText("SELECT body FROM messages WHERE msgid = 'import smb sbbs 1'"),
              "plain\nline\n");
    EXPECT_EQ(QueryText("SELECT body FROM messages WHERE msgid = 'import smb sbbs 4'"), "\n");
    EXPECT_EQ(QueryInt("SELECT posted FROM messages WHERE msgid = 'import smb sbbs 1'"),
              MakeLocalSeconds(2024, 3, 5, 14, 7, 9));
    std::ofstream(dir + "bad.shd") << "XXX";
    std::ofstream(dir + "bad.sdt") << "";
    std::ofstream(dir + "bad.sid") << "";
    EXPECT_EQ(ReadSmbBase(dir + "bad", area), -1);
    EXPECT_NE(Printed().find(dir + "bad.shd isn't a Synchronet header file."), std::string::npos);
}

TEST_F(ImportersTest, CsvAndSynchronetUsers) {
    std::vector<std::string> f;
    // Blanks around a field go, a comma inside quotes stays, a doubled quote becomes one, and the
    // comma at the end makes a last empty field.
    SplitCsvLine(R"( a , "b, c" ,"say ""hi""",)", f);
    EXPECT_EQ(f, (std::vector<std::string>{"a", "b, c", "say \"hi\"", ""}));

    std::ofstream(dir + "users.csv") << "handle,password,location,level,real name,email\r\n"
                                        "ann,pw,Leeds,50,Ann Again,a@x\r\n"
                                        "bob,Secret1,\"Leeds, UK\",200,Bob Lee,bob@example.org\n"
                                        "cy,,Hull,60\nonlyone\n" +
                                            std::string(21, 'z') + ",pw\n \r\n,pw\n";
    EXPECT_EQ(ImportCsvUsers(dir + "users.csv"), 2);
    // Every row left out is named, with its line, and counted.
    const std::string said = Printed();
    for (const std::string& line :
         {std::string("  ann: there's a user called that already, left out\n"),
          std::string("  line 5: onlyone: no password field (handle,password,location,level,"
                      "real name,email), left out\n"),
          "  line 6: " + std::string(21, 'z') + ": a handle is 20 characters at most, left out\n",
          std::string("  line 7: blank, left out\n"),
          std::string("  line 8: no handle, left out\n"),
          "Left out 5 lines of " + dir + "users.csv (named above).\n"})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\nnot in\n" << said;
    UserRow bob;
    ASSERT_TRUE(LoadUserRow(UserIdByHandle("bob"), bob));
    // Level 200 isn't taken over and bob gets 20, while cy's 60 further down is kept.
    EXPECT_EQ(bob.level, 20);
    EXPECT_EQ(bob.location, "Leeds, UK");
    EXPECT_TRUE(CheckPassword(bob.id, "Secret1"));
    EXPECT_FALSE(CheckPassword(bob.id, "SECRET1"));
    const int64_t cy = UserIdByHandle("cy");
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE id = :i", {{":i", cy}}), 60);
    // cy came without a password, and typing nothing must not open the account.
    EXPECT_FALSE(CheckPassword(cy, ""));
    EXPECT_EQ(ImportCsvUsers(dir + "missing.csv"), -1);
    EXPECT_NE(Printed().find("Can't read " + dir + "missing.csv"), std::string::npos);

    // Makes one user.tab line. f[0] is left out of the join, so the index is the field's number
    // counted from 1.
    auto user = [](const std::string& handle, const std::string& flags, const std::string& level,
                   const std::string& password) {
        std::vector<std::string> f(51);
        f[2] = handle;
        f[3] = "Real " + handle;
        f[10] = "Town";
        f[17] = flags;
        f[31] = "20240305T140709";
        f[32] = "20200101T000000";
        f[33] = "12";
        f[48] = password;
        f[50] = level;
        std::string line;
        for (size_t i = 1; i < f.size(); ++i) line += f[i] + (i + 1 < f.size() ? "\t" : "");
        return line + "\t\t\n";
    };
    std::ofstream(dir + "user.tab")
        << user("Dee", "0", "60", "MixedCase") + user("Eve", "1", "60", "x") +
               user("Fay", "40", "60", "x") + user("Gus", "0", "100", "g") +
               user("Hal", "0", "10", "h") + "Ivy\tnot ended";
    // Dee, Gus and Hal are imported. Eve and Fay are left out for their flags 1 and 40, Ivy for a
    // line that breaks off after two fields.
    EXPECT_EQ(ImportSbbsUsers(dir + "user.tab"), 3);
    const int64_t dee = UserIdByHandle("Dee");
    UserRow row;
    ASSERT_TRUE(LoadUserRow(dee, row));
    // Levels are mapped to this board's: here 60 becomes 50, below 100 becomes 90 and 10 becomes
    // 20.
    EXPECT_EQ(row.level, 50);
    EXPECT_EQ(row.calls, 12);
    EXPECT_EQ(row.created, MakeLocalSeconds(2020, 1, 1, 0, 0, 0));
    EXPECT_EQ(row.lastcall, MakeLocalSeconds(2024, 3, 5, 14, 7, 9));
    // The "U:" marks a password that matches in whatever case it is typed, as the loop below
    // checks. CSV passwords don't get this: "SECRET1" was refused for bob.
    EXPECT_EQ(row.pass.compare(0, 2, "U:"), 0);
    for (const char* typed : {"MixedCase", "mixedcase", "MIXEDCASE"})
        EXPECT_TRUE(CheckPassword(dee, typed)) << typed;
    // An unknown handle gives 0, so a sum of 0 shows in one check that none of the three was made.
    EXPECT_EQ(UserIdByHandle("Eve") + UserIdByHandle("Fay") + UserIdByHandle("Ivy"), 0);
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE handle = 'Gus'"), 90);
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE handle = 'Hal'"), 20);
}

TEST_F(ImportersTest, NodelistIsImportedOncePerFile) {
    ResetFidoSettings();
    fs::create_directories(dir + "nl");
    FidoSettings.nodelist = dir + "nl/NODELIST.*";
    std::ofstream(dir + "nl/NODELIST.ZIP") << "zip";
    // The lines differ in their ends (CR LF, LF and a lone CR) and start with a UTF-8 byte order
    // mark. The system before the first Zone has no zone to belong to and is dropped, and the
    // Point line isn't stored either.
    const std::string list =
        "\xEF\xBB\xBF;A comment\r\n"
        ",1,Before_Zone,X,Y,-,300,IBN\r\n"
        "Zone,2,Europe,Somewhere,Z_Coord,-Unpublished-,300,CM\r\n"
        "Region,24,Region_24,Town,R,-,300\r\n"
        ",1,Some_BBS,Town,A_Sysop,-Unpublished-,300,CM,IBN\n"
        "Host,5020,Net_5020,City,H,-,300\r"
        "Hub,100,The_Hub,City,Hubbie,-,300,CM,IBN:192.0.2.20:24556,,\r\n"
        ",1,Plain,City,P,-,300,IBN,INA:192.0.2.10\r\n"
        "Down,7,Dead,City,D,-,300,IBN,INA:192.0.2.30\r\n"
        "Point,1,Pt,City,Q,-,300,IBN\r\n"
        "\x1a";
    std::ofstream(dir + "nl/NODELIST.300", std::ios::binary) << list;
    // The zip is made an hour newer, so picking by time alone would choose it.
    fs::last_write_time(dir + "nl/NODELIST.ZIP",
                        fs::last_write_time(dir + "nl/NODELIST.300") + std::chrono::hours(1));
    EXPECT_EQ(PickNodelistFile(), dir + "nl/NODELIST.300");
    ImportNodelist();
    // Only The Hub and Plain count as BinkP. Some BBS has IBN but names no host, and Dead is
    // marked Down.
    EXPECT_NE(Printed().find("fido: nodelist NODELIST.300: 7 systems, 2 of them on BinkP"),
              std::string::npos);
    const struct {
        const char* addr;
        const char* kind;
        const char* name;
        const char* flags;
        const char* host;
    } rows[] = {{"2:2/0", "Zone", "Europe", "CM", ""},
                {"2:24/0", "Region", "Region 24", "", ""},
                {"2:24/1", "", "Some BBS", "CM,IBN", ""},
                {"2:5020/0", "Host", "Net 5020", "", ""},
                {"2:5020/100", "Hub", "The Hub", "CM,IBN:192.0.2.20:24556", "192.0.2.20:24556"},
                {"2:5020/1", "", "Plain", "IBN,INA:192.0.2.10", "192.0.2.10"},
                {"2:5020/7", "Down", "Dead", "IBN,INA:192.0.2.30", ""}};
    for (const auto& r : rows) {
        const auto got = QueryRow("SELECT * FROM nodelist WHERE addr = :a", {{":a", r.addr}});
        ASSERT_TRUE(got) << r.addr;
        EXPECT_EQ(got->Text("kind"), r.kind) << r.addr;
        EXPECT_EQ(got->Text("name"), r.name) << r.addr;
        EXPECT_EQ(got->Text("flags"), r.flags) << r.addr;
        EXPECT_EQ(got->Text("host"), r.host) << r.addr;
    }
    EXPECT_EQ(QueryText("SELECT sysop FROM nodelist WHERE addr = '2:24/1'"), "A Sysop");
    EXPECT_EQ(NodelistCount(), 7);

    // The same file again: nothing is read; a touched file is imported afresh.
    ExecSql("DELETE FROM nodelist WHERE addr = '2:2/0'");
    ImportNodelist();
    EXPECT_EQ(NodelistCount(), 6);
    fs::last_write_time(dir + "nl/NODELIST.300",
                        fs::last_write_time(dir + "nl/NODELIST.300") + std::chrono::hours(2));
    ImportNodelist();
    EXPECT_EQ(NodelistCount(), 7);
}

}  // namespace
