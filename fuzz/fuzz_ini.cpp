// The ini file as the start-up reads it: sections, keys, values, comments and odd line ends,
// through every setting's reader.
#include "core/settings.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dataDir = Board().dir;
    const std::string path = WriteInput("fuzz.ini", data, size);
    ReadConfig(path);
    ResetBoardSettings();
    BoardSettings.data_dir = dataDir;
    return 0;
}
