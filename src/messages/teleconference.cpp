// Stub: does nothing until the real code lands.
#include "messages/teleconference.h"

void TellIrcJoinPart(const std::string&, const std::string&, bool) {}
