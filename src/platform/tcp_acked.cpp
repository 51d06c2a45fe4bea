// TCP_INFO's acknowledged-bytes count. Kept apart from the socket layer: <linux/tcp.h>, which
// has the field, can't be included beside glibc's <netinet/tcp.h>.
#include "platform/tcp_acked.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

int64_t TcpBytesAcked(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return -1;
    // Kernels before 4.1 give a shorter record, without the field.
    if (len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return -1;
    return static_cast<int64_t>(info.tcpi_bytes_acked);
}
