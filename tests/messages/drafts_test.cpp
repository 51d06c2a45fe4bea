// Drafts: a call that ends in an editor keeps its text as data/drafts/<uid>.txt (UTF-8, CR LF)
// and the same user's next OpenEditor gives it back and deletes the file.
#include "messages/drafts.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include "core/node.h"
#include "editor_fixture.h"
#include "messages/editor_start.h"
#include "platform/files.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class DraftsTest : public EditorTest {};

TEST_F(DraftsTest, HangUpInTheFullScreenEditorKeepsTheTextForTheNextEditor) {
    node->ansi = 1;
    node->vars["postTo"] = "Bob";
    node->vars["postSubject"] = "Plans \xc3\xa9t\xc3\xa9";
    OpenEditor(*node, "post", 16);
    ASSERT_EQ(node->state, kStateFullScreenEditor);
    for (const char* key : {"o", "n", "e", "ENTER", "t", "w", "o", "ENTER", "3"})
        h.Input(*node, key);
    CloseNode(*node);
    EXPECT_TRUE(h.Logged("node 1: Ann's unfinished message is kept for next time"));

    const std::string path = DraftPath(writer);
    EXPECT_EQ(path, BoardSettings.data_dir + "drafts/" + std::to_string(writer) + ".txt");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "Bob\r\nPlans \xc3\xa9t\xc3\xa9\r\none\r\ntwo\r\n3\r\n");

    // The next call: a mail this time, on a plain terminal.
    node = &h.Open();
    node->userId = writer;
    node->handle = "Ann";
    node->vars["postTo"] = "Cy";
    node->vars["postSubject"] = "Other";
    OpenEditor(*node, "mail", 24);
    EXPECT_EQ(node->state, kStateLineEditor);
    EXPECT_THAT(node->editorLines, ElementsAre("one", "two", "3"));
    EXPECT_THAT(Take(), HasSubstr("Your call ended while you were writing a message (to Bob, "
                                  "\"Plans \xc3\xa9t\xc3\xa9\"): it's here, 3 lines, to carry on "
                                  "with. (/C clears it.)"));
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(Var(*node, "editFor"), "mail");

    // Read once: the editor after that starts empty.
    OpenEditor(*node, "post", 16);
    EXPECT_TRUE(node->editorLines.empty());
}

TEST_F(DraftsTest, RestoredDraftOpensTheFullScreenEditorAtLineOne) {
    ASSERT_TRUE(MakeFolders(BoardSettings.data_dir + "drafts"));
    ASSERT_TRUE(WriteWholeFile(DraftPath(writer), "Bob\r\nS\r\nfirst\r\nsecond\r\n"));
    node->ansi = 1;
    OpenEditor(*node, "post", 16);
    ASSERT_EQ(node->state, kStateFullScreenEditor);
    EXPECT_THAT(node->editorLines, ElementsAre("first", "second"));
    EXPECT_EQ(node->editorRow, 0);
    EXPECT_EQ(node->editorCol, 0);
    EXPECT_EQ(node->editorTop, 0);
}

TEST_F(DraftsTest, NothingIsKeptForBlankTextsGuestsOrOtherStates) {
    struct Case {
        int64_t user, state;
        std::vector<std::string> lines;
    } cases[] = {
        {1, kStateLineEditor, {"   "}},
        {1, kStateLineEditor, {}},
        {0, kStateLineEditor, {"guest text"}},
        {1, 0, {"saved already"}},
    };
    for (const auto& c : cases) {
        Node& n = h.Open();
        n.userId = c.user ? writer : 0;
        n.handle = "Ann";
        n.state = c.state;
        n.editorLines = c.lines;
        CloseNode(n);
        EXPECT_FALSE(PathExists(DraftPath(writer))) << c.state;
        EXPECT_FALSE(PathExists(DraftPath(0)));
    }
}

TEST_F(DraftsTest, ShortOrEmptyDraftFilesAreDeletedWithoutAWord) {
    ASSERT_TRUE(MakeFolders(BoardSettings.data_dir + "drafts"));
    for (const std::string& bytes : {std::string("Bob\r\nSubject\r\n"), std::string("")}) {
        ASSERT_TRUE(WriteWholeFile(DraftPath(writer), bytes));
        Take();
        OpenEditor(*node, "post", 16);
        EXPECT_TRUE(node->editorLines.empty());
        EXPECT_THAT(Take(), ::testing::Not(HasSubstr("Your call ended")));
        if (!bytes.empty()) {
            EXPECT_FALSE(PathExists(DraftPath(writer)));
        }
    }
}

// A text the board could not write to disk (here the drafts folder can't be made) is still
// given back once; the newer draft wins; drafts on disk are the owner's only.
TEST_F(DraftsTest, ADraftThatCannotBeWrittenIsKeptInMemoryAndTheNewerWins) {
    ForgetUnwrittenDrafts();
    const std::string folder = BoardSettings.data_dir + "drafts";
    ASSERT_TRUE(WriteWholeFile(folder, "a file where the folder should be"));
    node->editorLines = {"one", "two"};
    EXPECT_TRUE(WriteDraft(*node));
    EXPECT_TRUE(h.Logged("node 1: Ann's unfinished message is kept for next time"));
    Take();
    OpenEditor(*node, "post", 16);
    EXPECT_THAT(node->editorLines, ElementsAre("one", "two"));
    EXPECT_THAT(Take(), HasSubstr("(to All, \"Hello\"): it's here, 2 lines"));
    OpenEditor(*node, "post", 16);
    EXPECT_TRUE(node->editorLines.empty()) << "given back only once";

    // Kept in memory, then a newer draft reaches the disk: the newer one comes back.
    node->editorLines = {"older"};
    ASSERT_TRUE(WriteDraft(*node));
    ASSERT_TRUE(DeleteFile(folder));
    node->editorLines = {"newer"};
    ASSERT_TRUE(WriteDraft(*node));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(DraftPath(writer).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    OpenEditor(*node, "post", 16);
    EXPECT_THAT(node->editorLines, ElementsAre("newer"));
    OpenEditor(*node, "post", 16);
    EXPECT_TRUE(node->editorLines.empty());
    ForgetUnwrittenDrafts();
}

}  // namespace
