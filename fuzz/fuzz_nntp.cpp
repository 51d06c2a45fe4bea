// News readers' commands: reader mode, groups, articles, overviews, AUTHINFO and POST.
#include "fuzz_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLineSession(kLineProtocolNntp, data, size);
    return 0;
}
