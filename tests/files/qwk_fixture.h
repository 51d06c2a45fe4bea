// Offline mail on a test board: the reader fixture's message base and node, with mail rows,
// REP reply files built record by record, and zips of them made in the data folder.
#pragma once
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

#include "files/qwk.h"
#include "files/qwk_zip.h"
#include "messages/reader_fixture.h"
#include "terminal/charset.h"

class QwkTest : public ReaderTest {
  protected:
    void SetUp() override {
        ReaderTest::SetUp();
        BuildCp437Map();
        BoardSettings.qwk_id = "TESTBBS";
    }
    int64_t Mail(int64_t to, const std::string& from, const std::string& subject,
                 const std::string& body, int64_t isread = 0) {
        EXPECT_TRUE(
            ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent, "
                    "isread) VALUES(0, :f, :t, :s, :b, :now, :r)",
                    {{":f", from},
                     {":t", to},
                     {":s", subject},
                     {":b", body},
                     {":now", kNow},
                     {":r", isread}}));
        return LastInsertId();
    }

    // A field of exactly width bytes, blank-filled.
    static std::string Field(const std::string& text, size_t width) {
        std::string f = text.substr(0, width);
        f.resize(width, ' ');
        return f;
    }
    // One reply record: header and the text padded to whole blocks (blocks field as given,
    // or the true count).
    static std::string Reply(char status, const std::string& number, const std::string& to,
                             const std::string& subject, const std::string& text,
                             const std::string& reference = "0", int conference16 = 0,
                             const std::string& blocks = "") {
        std::string body = text;
        body.resize((body.size() + 127) / 128 * 128, ' ');
        if (body.empty()) body.assign(128, ' ');
        std::string h;
        h += status;
        h += Field(number, 7) + Field("01-02-26", 8) + Field("10:00", 5) + Field(to, 25) +
             Field("ME", 25) + Field(subject, 25) + Field("", 12) + Field(reference, 8);
        h += Field(blocks.empty() ? std::to_string(1 + body.size() / 128) : blocks, 6);
        h += '\xE1';
        h += static_cast<char>(conference16 & 255);
        h += static_cast<char>(conference16 >> 8);
        h += std::string(2, '\0');
        h += ' ';
        return h + body;
    }
    static std::string Block0(const std::string& id = "TESTBBS") { return Field(id, 128); }
    // A zip in the data folder holding the entries in order; its path.
    std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries,
                    const std::string& name = "test.rep") {
        std::vector<ZipEntryBytes> list;
        for (const auto& e : entries) list.push_back({e.first, &e.second});
        const std::string path = dir.string() + "/" + name;
        EXPECT_TRUE(WriteQwkZip(path, list, 1780000000));
        return path;
    }
    // The entries of a zip in order, names and bytes.
    static std::vector<std::pair<std::string, std::string>> Unzip(const std::string& path) {
        std::vector<std::pair<std::string, std::string>> out;
        archive* a = archive_read_new();
        archive_read_support_format_zip(a);
        if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK) {
            archive_entry* e = nullptr;
            while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
                std::string bytes;
                char buf[8192];
                la_ssize_t n;
                while ((n = archive_read_data(a, buf, sizeof buf)) > 0) bytes.append(buf, n);
                out.push_back({archive_entry_pathname(e), bytes});
            }
        }
        archive_read_free(a);
        return out;
    }
};
