// Inbound tossing. The BinkP mailer that fills the inbound folder is not built yet, so the
// toss has nothing to do and a packet read here stores nothing.
#include "fidonet/toss.h"

#include "fidonet/packet.h"

void TossAfterCalls() {}

int64_t TossPackedMessage(const FidoAddress&, const FidoAddress&, int64_t, const std::string&,
                          const std::string&, const std::string&, const std::string&,
                          const uint8_t*, size_t) {
    return 0;
}
