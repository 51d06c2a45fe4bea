// File echoes: TIC files read (CRC padding and case, cleaned names), checked (a link, its PW,
// the CRC), filed into the echo's area with a FILES.BBS line and passed on with a new TIC;
// names and tags that would reach outside a file area put aside; hatching a local file.
#include "fidonet/tic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/crc32.h"
#include "core/settings.h"
#include "core/text.h"
#include "fidonet/fido_setup.h"
#include "fidonet/packet.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path) {
    std::string s;
    ReadWholeFile(path, s);
    return s;
}

// Link 1 has a password and link 2 none, and both carry the echoes used here; link 3 takes only
// OTHER. The area general exists with an area.txt of its own, which the tests expect to find
// unchanged.
class TicTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir, in;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        in = dir + "in/";
        BoardSettings.files_dir = dir + "files/";
        BoardSettings.iniPath = dir + "orvik.ini";
        std::ofstream(BoardSettings.iniPath)
            << "[fido]\naddress = 21:1/100@fidonet\ninbound = " << in << "\noutbound = " << dir
            << "out\n[fido.link.1]\naddress = 21:1/1\npassword = Tick\n[fido.link.2]\n"
               "address = 21:1/2\n[fido.link.3]\naddress = 21:1/3\nfileareas = OTHER\n"
               "[fido.fileareas]\nMAPPED = mapped_here\n";
        LoadFidoConfig();
        ASSERT_TRUE(FidoSettings.on);
        // The inbound has to exist before Arrive runs, as an ofstream doesn't make folders.
        MakeFolders(in);
        MakeFolders(dir + "files/general");
        std::ofstream(dir + "files/general/area.txt") << "General files\nlevel 10\n";
    }
    void TearDown() override {
        ResetFidoSettings();
        ResetCrashDestinations();
    }
    // A TIC for a file of the inbound (made with the data), from 1/1 unless said.
    void Arrive(const std::string& tic, const std::string& file, const std::string& data,
                const std::string& body) {
        // Written in binary so that the CR LF of the TIC and the bytes under the CRC arrive
        // exactly as given.
        std::ofstream(in + file, std::ios::binary) << data;
        std::ofstream(in + tic, std::ios::binary) << body;
    }
    // Looks for a part of a line, so a test can name just the reason without the rest of the
    // message.
    static bool Logged(const std::string& text) {
        for (const std::string& line : CaughtLog::Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(TicParseTest, FieldsAsTheyAreRead) {
    TicRecord r;
    // Keywords count in either case and with blanks in front, and unknown ones are skipped. Desc
    // lines are joined by a blank while each LDesc line keeps a line of its own. A short CRC is
    // padded on the left: 1A2B3C becomes 001a2b3c.
    ASSERT_TRUE(
        ParseTicText("  area  fsx_files \r\nFile ..\\..\\x.zip\r\nDesc One\r\nDESC two\r\n"
                     "LDesc L1\r\nLDESC L2\r\nSize 12\r\nCrc 1A2B3C\r\nPath p1\r\n"
                     "Seenby 21:1/1\r\nPw pw\r\nFrom 21:1/1\r\nOrigin 21:9/9\r\n"
                     "Unknown x\r\n",
                     r));
    EXPECT_EQ(r.area, "FSX_FILES");
    // Only the last part of the path is kept, whichever slash it uses, so the name can't lead out
    // of the folder.
    EXPECT_EQ(r.file, "x.zip");
    EXPECT_EQ(r.desc, "One two");
    EXPECT_EQ(r.ldesc, "L1\nL2\n");
    EXPECT_EQ(r.size, 12);
    EXPECT_EQ(r.crc, "001a2b3c");
    EXPECT_EQ(r.path, std::vector<std::string>{"p1"});
    EXPECT_EQ(r.seenby, std::vector<std::string>{"21:1/1"});
    // The long name of LFile takes the place of the one in File, and a CRC of nine digits is cut
    // to its first eight.
    ASSERT_TRUE(
        ParseTicText("Area A\nFile a/b/short.zip\nLFile long name.zip\nCrc 123456789\n", r));
    EXPECT_EQ(r.file, "long name.zip");
    EXPECT_EQ(r.crc, "12345678");
    // Both Area and File are required; with either missing the parse fails.
    EXPECT_FALSE(ParseTicText("Area A\n", r));
    EXPECT_FALSE(ParseTicText("File a.zip\n", r));
}

TEST_F(TicTest, AFileIsFiledDescribedAndPassedOn) {
    const std::string data = "file echo data";
    const std::string crc = Crc32Text(Crc32(data));
    // The sender writes the password as "tick" where the ini has "Tick", and the CRC in upper
    // case: neither difference may matter. The path in front of x.zip is cut off, so the data is
    // found in the inbound.
    Arrive("a.tic", "x.zip", data,
           "Area GENERAL\r\nFile ..\\..\\x.zip\r\nDesc A fine file\r\nCrc " + UpperAscii(crc) +
               "\r\nFrom 21:1/1\r\nPw tick\r\nOrigin 21:1/1\r\nPath 21:1/1 1 x\r\n"
               "Seenby 21:1/1\r\n");
    ProcessTicFiles();
    EXPECT_FALSE(fs::exists(in + "a.tic"));
    EXPECT_EQ(Slurp(dir + "files/general/x.zip"), data);
    // The name is padded to 14 columns, here x.zip and nine blanks, and the echo's tag goes in
    // brackets after the description.
    EXPECT_EQ(Slurp(dir + "files/general/FILES.BBS"), "x.zip         A fine file [GENERAL]\n");
    EXPECT_EQ(Slurp(dir + "files/general/area.txt"), "General files\nlevel 10\n");
    EXPECT_TRUE(Logged("fido: file echo GENERAL: x.zip (14B) into general, on to 1 link"));
    // On to 1/2 only (1/1 sent it, 1/3 doesn't carry it): the data, then its TIC.
    const std::string out2 = FidoLinks[1].outboundFolder;
    EXPECT_EQ(Slurp(out2 + "x.zip"), data);
    std::string ticName;
    // The TIC's name comes from a serial, so it is found by its extension.
    for (const auto& e : fs::directory_iterator(out2))
        if (e.path().extension() == ".tic") ticName = e.path().string();
    ASSERT_FALSE(ticName.empty());
    const std::string tic = Slurp(ticName);
    // Compared only up to this board's own Path line, because that one contains the time. Origin
    // and the earlier Path stay as they came, while From and To are set anew for this hop.
    EXPECT_EQ(tic.substr(0, tic.find("Path 21:1/100 ")),
              "Area GENERAL\r\nOrigin 21:1/1\r\nFrom 21:1/100\r\nTo 21:1/2\r\nFile x.zip\r\n"
              "Desc A fine file\r\nSize 14\r\nCrc " +
                  UpperAscii(crc) + "\r\nCreated by Orvik 1.1.0\r\nPath 21:1/1 1 x\r\n");
    // The earlier Seenby is followed by this board and by the link the file goes to.
    EXPECT_NE(tic.find(" UTC\r\nSeenby 21:1/1\r\nSeenby 21:1/100\r\nSeenby 21:1/2\r\n"),
              std::string::npos)
        << tic;
    // Link 2 has no password, so its TIC has no Pw line.
    EXPECT_EQ(tic.find("Pw "), std::string::npos);
    EXPECT_FALSE(fs::exists(FidoLinks[0].outboundFolder + "x.zip"));
    EXPECT_FALSE(fs::exists(FidoLinks[2].outboundFolder + "x.zip"));
}

TEST_F(TicTest, WrongSendersCrcsNamesAndTagsArePutAside) {
    struct Case {
        std::string tic, file, body, log;  // log "" = no line expected
    };
    // The sender and password are right here, so the cases built on it fail for the one thing they
    // add. In pw.tic the second Pw line replaces the good one.
    const std::string good = "Area GENERAL\r\nFrom 21:1/1\r\nPw TICK\r\n";
    // FILES.BBS and area.txt are files an area keeps for itself, and the tags "." and "../general"
    // would lead to a folder that isn't the echo's own. The last TIC has no File line and fails in
    // the parse, with no log text expected.
    const Case cases[] = {
        {"pw.tic", "p.zip", good + "File p.zip\r\nPw wrong\r\n",
         "pw.tic: from 21:1/1, not a link (or the wrong password): put aside"},
        {"who.tic", "w.zip", "Area GENERAL\r\nFile w.zip\r\nFrom 21:7/7\r\n",
         "who.tic: from 21:7/7, not a link (or the wrong password): put aside"},
        {"crc.tic", "c.zip", good + "File c.zip\r\nCrc 12345678\r\n",
         "crc.tic: c.zip has the wrong CRC (" + Crc32Text(Crc32("data")) +
             ", not 12345678): put aside"},
        {"bbs.tic", "FILES.BBS", good + "File FILES.BBS\r\n", "can't be filed here"},
        {"area.tic", "AREA.TXT", good + "File area.txt\r\n", "can't be filed here"},
        {"dot.tic", ".x", good + "File .x\r\n", "can't be filed here"},
        {"tag.tic", "t.zip", "Area .\r\nFile t.zip\r\nFrom 21:1/1\r\nPw tick\r\n",
         "can't be filed here"},
        {"up.tic", "u.zip", "Area ../general\r\nFile u.zip\r\nFrom 21:1/1\r\nPw tick\r\n",
         "can't be filed here"},
        {"none.tic", "n.zip", "Area GENERAL\r\n", ""},
    };
    // They arrive together and are handled in one run, so one bad TIC must not stop those after
    // it.
    for (const Case& c : cases) Arrive(c.tic, c.file, "data", c.body);
    ProcessTicFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tic);
        EXPECT_TRUE(fs::exists(in + c.tic + ".bad"));
        if (!c.log.empty()) {
            EXPECT_TRUE(Logged(c.log));
        }
    }
    // Only the TIC is renamed; the data with the wrong CRC stays in the inbound under its own
    // name.
    EXPECT_TRUE(fs::exists(in + "c.zip"));
    EXPECT_EQ(Slurp(dir + "files/general/area.txt"), "General files\nlevel 10\n");
    EXPECT_FALSE(fs::exists(dir + "files/general/FILES.BBS"));
    // This is where an area made for the tag "." would have put its area.txt.
    EXPECT_FALSE(fs::exists(dir + "files/area.txt"));
}

TEST_F(TicTest, NewEchoesGetAnAreaAndFilesWaitForTheirData) {
    // Link 2 has no password set, so whatever Pw it sends is accepted.
    const std::string tic = "Area NEW_ECHO\r\nFile late.zip\r\nFrom 21:1/2\r\nPw any\r\n";
    std::ofstream(in + "late.tic") << tic;
    ProcessTicFiles();
    EXPECT_TRUE(fs::exists(in + "late.tic"));  // its file hasn't come yet
    std::ofstream(in + "late.zip") << "late";
    ProcessTicFiles();
    // The new area's folder is the tag in lower case.
    EXPECT_EQ(Slurp(dir + "files/new_echo/late.zip"), "late");
    EXPECT_EQ(Slurp(dir + "files/new_echo/area.txt"), "FidoNet file echo NEW_ECHO\n");
    EXPECT_TRUE(Logged("fido: new file area new_echo for file echo NEW_ECHO"));
    // The ini's own mapping comes first, and the tag is found there in either case.
    EXPECT_EQ(FileEchoFolder("mapped"), "mapped_here");
    // With autocreate off, a tag that has neither a mapping nor a folder gets no area.
    FidoSettings.autocreate = 0;
    EXPECT_EQ(FileEchoFolder("unknown"), "");
}

TEST_F(TicTest, HatchingFilesALocalFileAndQueuesItForTheLinks) {
    const std::string local = dir + "local.zip";
    std::ofstream(local) << "hatched";
    ASSERT_TRUE(HatchFile("general", local, "Made here"));
    // The sysop's own lines around it (CP437, CR LF, a long description).
    const std::string before = "other.zip     Caf\x82 \xb0\r\n                More of it\r\n";
    // This name begins with local.zip in another case. A match on the beginning alone would
    // replace the wrong line.
    const std::string after = "LOCAL.ZIPPED  Not the same file\n";
    std::ofstream(dir + "files/general/FILES.BBS", std::ios::app) << after;
    // The old content has to be read before the next statement, which empties the file by opening
    // it for writing.
    std::string bbs = Slurp(dir + "files/general/FILES.BBS");
    std::ofstream(dir + "files/general/FILES.BBS", std::ios::binary) << before << bbs;
    std::ofstream(local) << "hatched again";
    ASSERT_TRUE(HatchFile("general", local, "Made here, again"));
    // The sysop's file is copied, not moved.
    EXPECT_TRUE(fs::exists(local));
    EXPECT_EQ(Slurp(dir + "files/general/local.zip"), "hatched again");
    // The file's one line is replaced where it stood, the others keep their bytes, with line
    // feeds alone as every rewrite of FILES.BBS writes them.
    EXPECT_EQ(Slurp(dir + "files/general/FILES.BBS"),
              "other.zip     Caf\x82 \xb0\n                More of it\n"
              "local.zip     Made here, again [GENERAL]\n" +
                  after);
    // Links 1 and 2 carry GENERAL; link 3 has only OTHER and is left out.
    for (size_t i : {size_t(0), size_t(1)}) {
        int tics = 0;
        for (const auto& e : fs::directory_iterator(FidoLinks[i].outboundFolder)) {
            EXPECT_NE(e.path().extension(), ".tmp");
            tics += e.path().extension() == ".tic";
        }
        EXPECT_EQ(tics, 1);  // the second hatch found the file waiting already
    }
    EXPECT_FALSE(fs::exists(in + "hatch-local.zip"));
    EXPECT_FALSE(HatchFile("general", dir + "missing.zip", ""));

    // Another hatch run in the same second draws the same first serial: its TIC takes the
    // next free name and the first file's TIC stays.
    SetTestNowSeconds(1700000000);
    ResetMsgidSerial();
    std::ofstream(dir + "one.zip") << "1";
    std::ofstream(dir + "two.zip") << "2";
    ASSERT_TRUE(HatchFile("general", dir + "one.zip", "One"));
    // Without this second reset the serial would simply run on and the two TIC names wouldn't
    // collide.
    ResetMsgidSerial();
    ASSERT_TRUE(HatchFile("general", dir + "two.zip", "Two"));
    // All TICs waiting are read as one text: if the second had overwritten the first, "File
    // one.zip" would be missing.
    std::string tics;
    for (const auto& e : fs::directory_iterator(FidoLinks[0].outboundFolder))
        if (e.path().extension() == ".tic") tics += Slurp(e.path().string());
    EXPECT_NE(tics.find("File one.zip\r\n"), std::string::npos);
    EXPECT_NE(tics.find("File two.zip\r\n"), std::string::npos);
    // TearDown of this fixture doesn't touch the clock, so it is put back here.
    SetTestNowSeconds(-1);
    ResetMsgidSerial();

    // An echo that isn't carried: nothing is copied anywhere, and the log says so.
    FidoSettings.autocreate = 0;
    EXPECT_FALSE(HatchFile("nosuch", local, "Lost"));
    EXPECT_TRUE(Logged("fido: file echo NOSUCH isn't carried here: local.zip wasn't hatched"));
    EXPECT_FALSE(Logged("left in the inbound"));
    EXPECT_FALSE(fs::exists(in + "hatch-local.zip"));
    EXPECT_FALSE(fs::exists(dir + "files/nosuch"));
    EXPECT_TRUE(fs::exists(local));
}

}  // namespace
