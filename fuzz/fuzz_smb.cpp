// Synchronet message bases as the import tool reads them: the .sid index, the .shd headers
// with their data fields and header fields, and the texts of the .sdt. The input is two
// little-endian 32-bit lengths, that many bytes of .shd, then of .sdt, then the .sid.
#include <cstring>

#include "fidonet/import_base.h"
#include "fuzz_board.h"

namespace {
// The next part of the input: its length from the prefix, cut to what is left.
size_t TakePart(const uint8_t* data, size_t size, size_t prefixAt, size_t& at) {
    uint32_t length = 0;
    if (size >= prefixAt + 4) std::memcpy(&length, data + prefixAt, 4);
    const size_t left = size - at;
    const size_t part = length < left ? length : left;
    at += part;
    return part;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int64_t area = [] {
        Board();
        return FindOrMakeImportArea("Imported");
    }();
    size_t at = size < 8 ? size : 8;
    const size_t shdAt = at, shd = TakePart(data, size, 0, at);
    const size_t sdtAt = at, sdt = TakePart(data, size, 4, at);
    WriteInput("base.shd", data + shdAt, shd);
    WriteInput("base.sdt", data + sdtAt, sdt);
    WriteInput("base.sid", data + at, size - at);
    ReadSmbBase(Board().dir + "base", area);
    return 0;
}
