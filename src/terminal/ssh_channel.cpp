// Stub: does nothing until the real code lands.
#include "terminal/ssh_channel.h"

void FlushSshOutput(Node&) {}
void HangUpSsh(Node&) {}
