// SMTP clients' dialogue: EHLO, AUTH, MAIL FROM, RCPT TO and the DATA block.
#include "fuzz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLineSession(kLineProtocolSmtp, data, size);
    return 0;
}
