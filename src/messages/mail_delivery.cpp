// Stand-in until the FidoNet routing lands: without links, settings or a nodelist every
// netmail waits in the queue, so nothing is ever claimed to go direct.
#include "messages/mail_delivery.h"

bool NetmailGoesDirect(const std::string&) {
    return false;
}
