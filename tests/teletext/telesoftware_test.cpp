// Telesoftware: the encoding, the frames, the scan of the folder and the frames a caller gets,
// checked by a decoder written from the frame format.
#include "teletext/telesoftware.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/settings.h"
#include "platform/files.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"
#include "teletext/viewdata.h"

namespace {

// Decodes the data frames' contents back to the file; false on a bad checksum or frame.
bool DecodeFrames(const std::vector<std::string>& frames, std::string& out) {
    out.clear();
    // The shift outlives the frame loop because a shift set in one frame still holds in the next.
    int shift = 0;
    // Frame 0 is the header with the title, so the file's data starts at frame 1.
    for (size_t f = 1; f < frames.size(); ++f) {
        const std::string& frame = frames[f];
        const size_t z = frame.rfind("|Z");
        if (frame.rfind("|A|G", 0) != 0 || z == std::string::npos) return false;
        int x = 0;
        // The checksum is the XOR of the characters after "|A" up to the one before "|Z", written
        // as three decimal digits. Nothing may follow the digits.
        for (size_t i = 2; i < z; ++i) x ^= static_cast<unsigned char>(frame[i]);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", x);
        if (frame.substr(z + 2) != digits) return false;
        const std::string body = frame.substr(7, z - 7);  // after "|A|Gx|I"
        for (size_t i = 0; i < body.size(); ++i) {
            const char c = body[i];
            if (c == '|') {
                // The second character is read without a check, which relies on the builder
                // keeping both halves of an escape in one frame.
                const char e = body[++i];
                if (e == 'L') {
                    out += '\r';
                } else if (e == 'E') {
                    out += '|';
                } else if (e == '}') {
                    out += '}';
                } else if (e == 'F') {
                    // The end mark counts only in the last frame. Frames that run out without one
                    // fail at the final return.
                    return f + 1 == frames.size();
                } else {
                    shift = e - '0';
                }
                continue;
            }
            // The digit after the bar picks what is added to each following character. "|1J" is
            // 0x4A - 0x40 = 0x0A, and "|4A" is 0x41 + 0x80 = 0xC1.
            static const int kAdd[6] = {0, -0x40, 0x40, 0x60, 0x80, 0xA0};
            // A bare brace means a space only in shift 0; in shift 1 it is 0x7D - 0x40 = 0x3D.
            // That is why the encoder writes "|0" before a space that follows a shifted character.
            out += shift == 0 && c == '}' ? ' ' : static_cast<char>(c + kAdd[shift]);
        }
    }
    return false;
}

class TelesoftwareTest : public ::testing::Test {
  protected:
    TempDb db;
    NodeHarness h;
    std::string folder;
    void SetUp() override {
        // The database comes first because the files folder is placed inside its temporary
        // directory.
        ASSERT_TRUE(db.Open());
        ResetTelesoftware();
        ClearPageStore();
        BoardSettings.files_dir = db.dir.string() + "/files/";
        BoardSettings.telesoftware = 0x700;
        folder = BoardSettings.files_dir + "telesoftware/";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { ResetTelesoftware(); }
};

}  // namespace

TEST_F(TelesoftwareTest, EncodingAndFrames) {
    EXPECT_EQ(EncodeTelesoftware(std::string("\x41\x0D\x0A\x20\xC1", 5)), "A|L|1J|0}|4A|F");
    EXPECT_EQ(EncodeTelesoftware("|}"), "|E|}|F");
    TelesoftwareProgram p;
    p.title = "EMPTY";
    // An empty file still gets a data frame, holding just the end mark. The letter passed in goes
    // to the header and the data frames count on from it.
    ASSERT_TRUE(BuildTelesoftwareFrames(p, EncodeTelesoftware(""), 'b'));
    ASSERT_EQ(p.frames.size(), 2u);
    EXPECT_EQ(p.frames[0].substr(0, 19), "|A|Gb|IEMPTY|L001|Z");
    EXPECT_EQ(p.frames[1].substr(0, 11), "|A|Gc|I|F|Z");
    // Exactly 847 characters fill one frame; a piece never ends in the middle of an escape.
    ASSERT_TRUE(BuildTelesoftwareFrames(p, std::string(845, 'x') + "|F", 'b'));
    EXPECT_EQ(p.frames.size(), 2u);
    // A cut at 847 would part the bar from its F, so the first piece stops at 846 and the end mark
    // moves to a frame of its own: a header and two data frames. The count also shows that each
    // build replaces the old frames.
    ASSERT_TRUE(BuildTelesoftwareFrames(p, std::string(846, 'x') + "|F", 'b'));
    ASSERT_EQ(p.frames.size(), 3u);
    EXPECT_EQ(p.frames[1].substr(7, 846), std::string(846, 'x'));
    // With the header on b, the letters c to z leave room for 24 data frames, 847 * 24 = 20328
    // characters. One more fails.
    EXPECT_TRUE(BuildTelesoftwareFrames(p, std::string(847 * 24, 'x'), 'b'));
    EXPECT_FALSE(BuildTelesoftwareFrames(p, std::string(847 * 24 + 1, 'x'), 'b'));
}

TEST_F(TelesoftwareTest, TheScanListsFilesAndTheFramesDecodeToThem) {
    // The fixed seed gives the same bytes on every run. At one character or more per byte, 5000
    // bytes need at least six data frames, so shifts also have to carry over frame joins.
    std::mt19937 random(7);
    std::string binary(5000, '\0');
    for (char& c : binary) c = static_cast<char>(random() & 0xFF);
    ASSERT_TRUE(WriteWholeFile(folder + "My-Prog.old.bas", "10 PRINT \"HI\"\r20 GOTO 10\r"));
    ASSERT_TRUE(WriteWholeFile(folder + "game.bin", binary));
    ASSERT_TRUE(WriteWholeFile(folder + "---.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(folder + ".hidden", "no"));
    ASSERT_TRUE(WriteWholeFile(folder + "FILES.BBS", "no"));
    ASSERT_TRUE(WriteWholeFile(folder + "huge.dat", std::string(30000, '\x01')));
    ScanTelesoftware();
    // Three of the six files are listed: the dot file, FILES.BBS and the oversized one are left
    // out. A name with no letter or digit gets a numbered title. Plain byte order would put
    // My-Prog before game, so the order here is not that of the raw names.
    ASSERT_EQ(TelesoftwarePrograms.size(), 3u);
    EXPECT_EQ(TelesoftwarePrograms[0].title, "FILE1");
    EXPECT_EQ(TelesoftwarePrograms[1].title, "GAME");
    EXPECT_EQ(TelesoftwarePrograms[2].title, "MYPROG");
    std::string decoded;
    ASSERT_TRUE(DecodeFrames(TelesoftwarePrograms[1].frames, decoded));
    EXPECT_EQ(decoded, binary);
    ASSERT_TRUE(DecodeFrames(TelesoftwarePrograms[2].frames, decoded));
    EXPECT_EQ(decoded, "10 PRINT \"HI\"\r20 GOTO 10\r");
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "telesoftware: huge.dat is too big for one page (24 frames): left out"),
              lines.end());
}

TEST_F(TelesoftwareTest, ACallerGetsTheIndexAndTheProgramFrames) {
    ASSERT_TRUE(WriteWholeFile(folder + "alpha.bas", "hello\r"));
    Node& node = h.Open(kConnViewdata, "10.0.0.1", "viewdata");
    node.level = 10;
    GoToViewdataFrame(node, 0x700, false);
    std::string out = NodeHarness::Pending(node);
    EXPECT_NE(out.find("Telesoftware"), std::string::npos);
    EXPECT_NE(out.find("ALPHA"), std::string::npos);
    EXPECT_NE(out.find("*701_"), std::string::npos);  // "#" is stored as 0x5F
    // Page numbers are hexadecimal values but the variable holds them as decimal text: 0x701 is
    // stored as "1793".
    EXPECT_EQ(Var(node, "route1"), std::to_string(0x701));
    node.outLen = node.outSent = 0;
    ViewdataKeypad(node, '1');
    EXPECT_EQ(node.page, 0x701);
    EXPECT_EQ(Var(node, "subs"), "3");  // a, b and one data frame
    // Each key press moves on one frame, from a to b and then to c, the first data frame.
    ViewdataKeypad(node, '#');
    ViewdataKeypad(node, '#');
    out = NodeHarness::Pending(node);
    EXPECT_NE(out.find("701c"), std::string::npos);
    EXPECT_NE(out.find("|A|Gc|Ihello|L|F|Z"), std::string::npos);
    // A page past the programs is an ordinary page again.
    EXPECT_EQ(TelesoftwareFrame(node, 0x702, 0), 0);
}

TEST_F(TelesoftwareTest, ProgramPagesCountInDecimal) {
    ASSERT_TRUE(WriteWholeFile(folder + "alpha.bas", "a"));
    Node& node = h.Open(kConnViewdata, "10.0.0.1", "viewdata");
    BoardSettings.telesoftware = 0x750;
    EXPECT_EQ(TelesoftwareFrame(node, 0x751, 0), 3);
    // With alpha.bas this makes 50 programs. The numbers all have three digits, so the names sort
    // in the order of k.
    for (int k = 2; k <= 50; ++k) {
        const std::string name = "p" + std::to_string(100 + k) + ".bas";
        ASSERT_TRUE(WriteWholeFile(folder + name, "b"));
    }
    // The first request scans the folder and the result is kept, so the new files need a reset
    // before they count.
    ResetTelesoftware();
    // The program number is added in decimal: 750 + 50 is page 800, not 0x750 + 50 = 0x782.
    EXPECT_EQ(TelesoftwareFrame(node, 0x800, 0), 3);  // program 50 on page 800
    EXPECT_EQ(TelesoftwareFrame(node, 0x7A0, 0), 0);  // no decimal program number
    BoardSettings.telesoftware = 0x7A0;
    ResetTelesoftware();
    EXPECT_EQ(TelesoftwareFrame(node, 0x7A0, 0), 0);  // letters: the service is off
    BoardSettings.telesoftware = 0;
    EXPECT_EQ(TelesoftwareFrame(node, 0x700, 0), 0);
}

TEST_F(TelesoftwareTest, AFolderKeptFromGuestsIsNoTelesoftware) {
    ASSERT_TRUE(WriteWholeFile(folder + "alpha.bas", "a"));
    Node& node = h.Open(kConnViewdata, "10.0.0.1", "viewdata");
    EXPECT_EQ(TelesoftwareFrame(node, 0x700, 0), 1);
    // No reset follows, so the folder's level has to take effect on the next request, for the
    // index and the program pages alike.
    ASSERT_TRUE(WriteWholeFile(folder + "area.txt", "Programs\nlevel = 20\n"));
    EXPECT_EQ(TelesoftwareFrame(node, 0x700, 0), 0);  // 700 is an ordinary page then
    EXPECT_EQ(TelesoftwareFrame(node, 0x701, 0), 0);
}
