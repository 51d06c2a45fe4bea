/*
 * Fills teletext pages cell by cell for tests and passes them through the global page store to the
 * file writer, so whatever the store held before is gone.
 */
#include "support/teletext_files.h"

#include "teletext/page_store.h"
#include "teletext/tti_file.h"

bool WritePageFile(const TeletextPage& page, const std::string& path) {
    ClearPageStore();
    PageStore.push_back(page);
    const bool written = WriteTtiFile(page.page, path);
    ClearPageStore();
    return written;
}

TeletextPage ActiveObjectPage(int64_t number, const std::vector<uint32_t>& triplets) {
    TeletextPage objects;
    ClearPage(objects, number, 0);
    SetCell(objects, 1, 0, 0);
    for (int c = 1; c < 40; ++c) SetCell(objects, 1, c, 0x7F);
    const uint32_t pointer = 299;
    // Triplet 1 of the row takes cells 4-6, six bits a cell with the low ones first: 299 gives
    // 0x2B and 4, stored as 0x6B and 0x44.
    SetCell(objects, 1, 4, 0x40 | (pointer & 0x3F));
    SetCell(objects, 1, 5, 0x40 | (pointer >> 6 & 0x3F));
    SetCell(objects, 1, 6, 0x40);
    for (size_t i = 0; i < triplets.size(); ++i)
        objects.triplets.push_back(static_cast<uint32_t>(i) << 18 | triplets[i]);
    WriteEnhancementLines(objects);
    return objects;
}
