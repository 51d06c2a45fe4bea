// JAM message bases as the import tool reads them: the .jhr header file (its base header, each
// message header and its subfields) and the texts of the .jdt they point into. The input is a
// little-endian 32-bit length, that many bytes of .jhr, then the .jdt.
#include <cstring>

#include "fidonet/import_base.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int64_t area = [] {
        Board();
        return FindOrMakeImportArea("Imported");
    }();
    uint32_t headerBytes = 0;
    if (size >= 4) std::memcpy(&headerBytes, data, 4);
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t jhr = headerBytes < rest ? headerBytes : rest;
    const uint8_t* at = data + (size - rest);
    WriteInput("base.jhr", at, jhr);
    WriteInput("base.jdt", at + jhr, rest - jhr);
    ReadJamBase(Board().dir + "base", area);
    return 0;
}
