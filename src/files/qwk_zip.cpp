// Zip writing and reading for QWK and REP packets.
#include "files/qwk_zip.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

#include "core/text.h"
#include "platform/files.h"

namespace {

// Writes a packet's entries into a fresh zip and finds the reply file in an uploaded one, both
// through libarchive. WriteQwkZip takes the entries from memory and reports success only when the
// archive and the file both close well. ReadRepReplyFile walks the entries in order and gives back
// the first usable one. The two closer structs free the libarchive handle on whichever return is
// taken.
struct WriterCloser {
    archive* a;
    ~WriterCloser() { archive_write_free(a); }
};
// libarchive's free functions accept null, so this may be declared before the handle is tested.
struct ReaderCloser {
    archive* a;
    ~ReaderCloser() { archive_read_free(a); }
};

// Compares the last four characters in upper case, so "board.msg" matches. A shorter name is
// refused first, because the unsigned start given to substr would wrap.
bool HasMsgExtension(const std::string& name) {
    return name.size() >= 4 && UpperAscii(name.substr(name.size() - 4)) == ".MSG";
}

}  // namespace

bool WriteQwkZip(const std::string& path, const std::vector<ZipEntryBytes>& entries,
                 int64_t unixTime) {
    std::FILE* f = OpenPrivateFile(path, "wb");
    if (!f) return false;
    WriterCloser w{archive_write_new()};
    // No padding of the last block: the packet is the zip's own length, ending at its end
    // record (the default pads with zeros to 10,240 bytes).
    bool ok = w.a && archive_write_set_format_zip(w.a) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(w.a, 1) == ARCHIVE_OK &&
              archive_write_set_options(w.a, "zip:compression=deflate,zip:compression-level=6") ==
                  ARCHIVE_OK &&
              archive_write_open_FILE(w.a, f) == ARCHIVE_OK;
    // A failed setup skips the loop through ok, but the file is still closed below.
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, entries[i].name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // Each entry's bytes must point to a string that lives through this call; the size is
        // declared here, ahead of the data.
        archive_entry_set_size(e, static_cast<la_int64_t>(entries[i].bytes->size()));
        archive_entry_set_mtime(e, static_cast<time_t>(unixTime), 0);
        // Additions are not checked one by one; the close below tells whether it all went out.
        if (archive_write_header(w.a, e) == ARCHIVE_OK && !entries[i].bytes->empty())
            archive_write_data(w.a, entries[i].bytes->data(), entries[i].bytes->size());
        archive_entry_free(e);
    }
    if (ok) ok = archive_write_close(w.a) == ARCHIVE_OK;
    // fclose stands first so that it runs even when ok is already false; it also reports buffered
    // bytes that couldn't be written.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

RepZipResult ReadRepReplyFile(const std::string& path, size_t minBytes, std::string& out) {
    out.clear();
    ReaderCloser r{archive_read_new()};
    if (!r.a) return RepZipResult::NotZip;
    archive_read_support_format_zip(r.a);
    if (archive_read_open_filename(r.a, path.c_str(), 65536) != ARCHIVE_OK)
        return RepZipResult::NotZip;
    archive_entry* e = nullptr;
    bool first = true;
    char chunk[65536];
    for (;;) {
        int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF) break;
        // An error before the first header means this is no zip; after one it is a damaged zip
        // without a usable reply. A mere warning still gives an entry to look at.
        if (rc < ARCHIVE_WARN) return first ? RepZipResult::NotZip : RepZipResult::NoReplyFile;
        first = false;
        const char* name = archive_entry_pathname(e);
        if (!name || !HasMsgExtension(name)) continue;
        // A size the archive admits to beyond the cap is passed over unread.
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > la_int64_t(kRepEntryCap))
            continue;
        out.clear();
        bool tooBig = false, failed = false;
        for (;;) {
            la_ssize_t n = archive_read_data(r.a, chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) {
                failed = true;
                break;
            }
            // Tested before the append, so out never passes 64 MiB, even for an entry that states
            // no size or too small a one.
            if (out.size() + size_t(n) > kRepEntryCap) {
                tooBig = true;
                break;
            }
            out.append(chunk, size_t(n));
        }
        // The swap lets go of the buffer of a rejected entry, which clear would keep. A read error
        // ends the search, while a wrong size only moves it to the next entry.
        if (failed || tooBig || out.size() < minBytes) {
            std::string().swap(out);
            if (failed) return RepZipResult::NoReplyFile;
            continue;
        }
        return RepZipResult::Found;
    }
    return RepZipResult::NoReplyFile;
}
