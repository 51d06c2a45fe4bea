// POP3 clients' dialogue: USER/PASS, STAT, LIST, UIDL, TOP, RETR, DELE and QUIT.
#include "fuzz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLineSession(kLineProtocolPop3, data, size);
    return 0;
}
