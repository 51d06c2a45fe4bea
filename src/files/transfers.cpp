// Stub: does nothing until the real code lands.
#include "files/transfers.h"

void CheckTransferProgress(Node&) {}
