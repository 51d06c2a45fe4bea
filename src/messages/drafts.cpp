// Stub: does nothing until the real code lands.
#include "messages/drafts.h"

void KeepDraftOnHangUp(Node&) {}
