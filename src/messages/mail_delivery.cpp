// Routing a queued netmail: direct or through the links.
#include "messages/mail_delivery.h"

#include "fidonet/address.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"

// Each test that fails returns false at once, so the nodelist is asked last, for a parsed,
// unlinked address without a point; the port is not used.
bool NetmailGoesDirect(const std::string& address) {
    FidoAddress to;
    if (!ParseFidoAddress(address, to)) return false;
    for (const FidoLink& link : FidoLinks)
        if (FidoAddressEquals(link.address, to)) return false;
    if (FidoSettings.crash == 0 || to.point != 0) return false;
    int64_t port = 0;
    return !NodeBinkpHost(to, port).empty();
}
