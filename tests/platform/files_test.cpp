/*
 * Exercises the file helpers on real temporary folders, covering whole-file work, wildcard listing
 * and the working folder, with failures checked beside successes.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "support/e2e.h"

TEST(Files, WholeFilesRenameCopyDeleteAndSizes) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string a = dir.path + "/a.txt", b = dir.path + "/sub/deep/b.txt";
    // The length is given because the text holds a NUL byte; without it the string would end after
    // "one".
    EXPECT_TRUE(WriteWholeFile(a, std::string("one\0two", 7)));
    EXPECT_TRUE(AppendToFile(a, "!"));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(a, text));
    EXPECT_EQ(text, std::string("one\0two!", 8));
    EXPECT_EQ(FileSize(a), 8);
    EXPECT_GT(FileModifiedAt(a), 0);
    EXPECT_FALSE(CopyFile(a, b));  // no such folder yet
    EXPECT_TRUE(MakeFolders(dir.path + "/sub/deep"));
    EXPECT_TRUE(MakeFolders(dir.path + "/sub/deep"));  // existing is fine
    EXPECT_TRUE(CopyFile(a, b));
    EXPECT_TRUE(RenameFile(b, dir.path + "/sub/c.txt"));
    EXPECT_FALSE(PathExists(b));
    EXPECT_TRUE(DeleteFile(dir.path + "/sub/c.txt"));
    EXPECT_FALSE(DeleteFile(dir.path + "/sub/c.txt"));
    // The file was renamed away, and -1 tells a missing file from an empty one of size 0.
    EXPECT_EQ(FileSize(b), -1);
    EXPECT_EQ(FileModifiedAt(b), -1);
    EXPECT_FALSE(ReadWholeFile(dir.path + "/sub", text));  // a folder is not a file
    // A failed read also clears the eight bytes left from the earlier one.
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(WriteWholeFile(dir.path + "/none/x", "x"));
}

TEST(Files, ListsAFolderByWildcardSorted) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    for (const char* name :
         {"orvik-2026-01-02.log", "orvik-2026-01-01.log", "orvik.log", "notes.txt", "P100.tti"})
        WriteWholeFile(dir.path + "/" + name, "x");
    // The later date was written first, so the order shows the sorting; orvik.log lacks the hyphen
    // and stays out.
    EXPECT_EQ(ListFolder(dir.path, "orvik-*.log"),
              (std::vector<std::string>{"orvik-2026-01-01.log", "orvik-2026-01-02.log"}));
    EXPECT_EQ(ListFolder(dir.path, "*.tti"), std::vector<std::string>{"P100.tti"});
    EXPECT_TRUE(ListFolder(dir.path + "/missing", "*").empty());
}

TEST(Files, ChangesTheWorkingFolder) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string before = WorkingFolder();
    EXPECT_FALSE(ChangeWorkingFolder(dir.path + "/missing"));
    EXPECT_EQ(WorkingFolder(), before);
    ASSERT_TRUE(ChangeWorkingFolder(dir.path));
    EXPECT_TRUE(WriteWholeFile("here.txt", "x"));
    EXPECT_TRUE(PathExists(dir.path + "/here.txt"));
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes out of scope.
    EXPECT_TRUE(ChangeWorkingFolder(before));
}
