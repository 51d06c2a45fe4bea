#include "files/qwk.h"

// Not built yet.
std::string QwkPacketId() {
    return "";
}
std::string ImportRepPacket(int64_t, const std::string&) {
    return "";
}
