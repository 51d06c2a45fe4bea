// Nodelist files as the import at start reads them: the BOM, the Zone/Region/Host/Hub lines
// and their nodes, the flags and the BinkP host each row is given.
#include "core/database.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board();
    FidoSettings.nodelist = WriteInput("NODELIST.001", data, size);
    // The import skips a file it has seen (same name, size and time): make every input new.
    SetStat("nodelist", "");
    ImportNodelist();
    return 0;
}
