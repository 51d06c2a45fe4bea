// .tti page files as the page store reads them: every line kind, the row escapes and the
// Level 2.5 lines (X/26, X/27, X/28).
#include "fuzz_board.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteInput("fuzz.tti", data, size);
    ClearPageStore();
    ReadTtiFile(path);
    SortPageStore();
    return 0;
}
