// REP reply packets as offline mail imports them. The first byte chooses the form: odd, the
// rest is the packet as uploaded (a zip); even, the rest is the reply file (<ID>.MSG) put in a
// zip here, so that mutations reach the reply records rather than the zip's checksums.
#include <string>
#include <vector>

#include "files/qwk.h"
#include "files/qwk_zip.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const FuzzBoard& board = Board();
    const std::string path = board.dir + "FUZZ.REP";
    if (data[0] & 1) {
        WriteInput("FUZZ.REP", data + 1, size - 1);
    } else {
        const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
        const std::vector<ZipEntryBytes> entries{{QwkPacketId() + ".MSG", &reply}};
        if (!WriteQwkZip(path, entries, 1767225600)) return 0;
    }
    ImportRepPacket(board.member, path);
    return 0;
}
