// The bind address test of bind_address.h: the address is resolved as the listeners resolve it
// and a socket is bound to it on a free port, then closed again.
#include "platform/bind_address.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

bool IsBindableAddress(const std::string& address) {
    if (address.empty() || address == "::" || address == "0.0.0.0") return true;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.c_str(), "0", &hints, &found) != 0) return false;
    bool bound = false;
    for (addrinfo* ai = found; ai && !bound; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        bound = bind(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(found);
    return bound;
}
