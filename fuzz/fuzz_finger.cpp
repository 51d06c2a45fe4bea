// Finger requests: the request line gathered from its pieces, then its answer.
#include "fuzz_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzRequestSession(kRequestFinger, data, size);
    return 0;
}
