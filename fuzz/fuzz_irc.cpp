// IRC clients' lines: registration (CAP, PASS, NICK, USER, the log-in or a guest), then the
// channels and every other command.
#include "fuzz_lines.h"
#include "services/irc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InstallIrcServer();
    FuzzLineSession(kLineProtocolIrc, data, size);
    return 0;
}
