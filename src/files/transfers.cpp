// Empty bodies until this part of the server is built.
#include "files/transfers.h"

void CheckTransferProgress(Node&) {}
