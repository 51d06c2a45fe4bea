// The socket layer over loopback: accept, data, close, queued sends, IPv6, TLS handshakes and
// the handshake time limit; input left unread or held, a hung-up caller's input dropped, offers
// that take what the socket takes, a close that drains the peer instead of resetting it, and the
// waits that end on writability or a wake.
#include "platform/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/socket_wait.h"
#include "platform/tls.h"
#include "support/temp_folder.h"

namespace {

int ConnectTo(const char* host, int port) {
    sockaddr_storage sa{};
    socklen_t len;
    int family;
    if (std::string(host).find(':') != std::string::npos) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, host, &a->sin6_addr);
        len = sizeof *a;
        family = AF_INET6;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host, &a->sin_addr);
        len = sizeof *a;
        family = AF_INET;
    }
    int fd = socket(family, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Polls the socket layer until an event of the kind arrives (or 3 s pass).
SocketEvent WaitFor(int kind, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        SocketEvent ev = NextSocketEvent();
        if (ev.kind == kind) return ev;
        if (ev.kind == kSocketNoEvent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

std::string ReadAll(Connection c) {
    std::string out;
    uint8_t buf[4096];
    int64_t n;
    while ((n = ReadConnection(c, buf, sizeof buf)) > 0)
        out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    return out;
}

// Reads from a client socket until count bytes or EOF (within 3 s).
std::string ClientRead(int fd, size_t count, bool untilEof = false) {
    std::string out;
    char buf[65536];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while ((untilEof || out.size() < count) && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        NextSocketEvent();  // lets the server side flush its queue
        if (poll(&p, 1, 1) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

int PortOfAddress(const sockaddr_storage& sa) {
    if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&sa)->sin_port);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port);
    return -1;
}

// The server side's TCP_NODELAY of the connection whose peer is the client fd: the accepted
// descriptor is found among this process's own by its ports (an IPv6 listener sees an IPv4
// client as a mapped address). -1: none found.
int ServerSideNoDelay(int clientFd, int listenPort) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    getsockname(clientFd, reinterpret_cast<sockaddr*>(&sa), &len);
    const int clientPort = PortOfAddress(sa);
    for (int fd = 3; fd < 4096; ++fd) {
        if (fd == clientFd) continue;
        len = sizeof sa;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) continue;
        if (PortOfAddress(sa) != clientPort) continue;
        len = sizeof sa;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) continue;
        if (PortOfAddress(sa) != listenPort) continue;
        int on = 0;
        socklen_t onLen = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onLen) != 0) return -1;
        return on ? 1 : 0;
    }
    return -1;
}

struct SocketTest : ::testing::Test {
    void SetUp() override { ResetSocketLayer(); }
    void TearDown() override {
        ResetSocketLayer();
        SetTestTickMs(-1);
    }
};

TEST_F(SocketTest, AcceptDataReplyAndClose) {
    int port = ListenOnPort(7, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    int fd = ConnectTo("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    SocketEvent acc = WaitFor(kSocketAccepted);
    ASSERT_EQ(acc.kind, kSocketAccepted);
    EXPECT_EQ(acc.listenerKind, 7);
    EXPECT_GT(acc.connection, 0);
    EXPECT_EQ(ConnectionAddress(acc.connection), "127.0.0.1");
    EXPECT_FALSE(IsTlsConnection(acc.connection));
    // No second event for the same accept.
    EXPECT_EQ(NextSocketEvent().kind, kSocketNoEvent);

    ASSERT_EQ(send(fd, "hello", 5, 0), 5);
    SocketEvent data = WaitFor(kSocketData);
    ASSERT_EQ(data.connection, acc.connection);
    EXPECT_EQ(ReadAll(acc.connection), "hello");

    EXPECT_EQ(SendConnectionText(acc.connection, "world"), 5);
    EXPECT_EQ(ClientRead(fd, 5), "world");

    // Data sent just before the close is still delivered, then one closed event.
    ASSERT_EQ(send(fd, "bye", 3, 0), 3);
    close(fd);
    data = WaitFor(kSocketData);
    ASSERT_EQ(data.connection, acc.connection);
    EXPECT_EQ(ReadAll(acc.connection), "bye");
    SocketEvent closed = WaitFor(kSocketClosed);
    EXPECT_EQ(closed.connection, acc.connection);
    EXPECT_FALSE(ConnectionExists(acc.connection));
    EXPECT_EQ(SendConnectionText(acc.connection, "x"), -1);
    EXPECT_EQ(WaitFor(kSocketClosed, 200).kind, kSocketNoEvent);

    // Identities are never reused.
    int fd2 = ConnectTo("127.0.0.1", port);
    SocketEvent acc2 = WaitFor(kSocketAccepted);
    EXPECT_GT(acc2.connection, acc.connection);
    close(fd2);
}

TEST_F(SocketTest, OneEventPerCall) {
    int port = ListenOnPort(1, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    std::vector<int> fds;
    for (int i = 0; i < 5; ++i) fds.push_back(ConnectTo("127.0.0.1", port));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int accepted = 0;
    for (int i = 0; i < 200 && accepted < 5; ++i) {
        SocketEvent ev = NextSocketEvent();
        if (ev.kind == kSocketAccepted)
            ++accepted;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(accepted, 5);
    for (int fd : fds) close(fd);
}

TEST_F(SocketTest, LargeSendIsQueuedAndDeliveredInOrder) {
    int port = ListenOnPort(0, 0, "127.0.0.1", false);
    int fd = ConnectTo("127.0.0.1", port);
    SocketEvent acc = WaitFor(kSocketAccepted);
    ASSERT_GT(acc.connection, 0);
    // Nobody reads on the client side, so the queue fills up to its ceiling; past it only
    // part is taken.
    std::string sent;
    std::string chunk(1024 * 1024, '\0');
    int64_t taken = 0;
    for (int i = 0; i < 64; ++i) {
        for (size_t j = 0; j < chunk.size(); ++j)
            chunk[j] = static_cast<char>((sent.size() + j) * 7 % 251);
        taken = SendConnectionText(acc.connection, chunk);
        ASSERT_GE(taken, 0);
        sent.append(chunk, 0, static_cast<size_t>(taken));
        if (taken < static_cast<int64_t>(chunk.size())) break;
    }
    EXPECT_LT(taken, static_cast<int64_t>(chunk.size()));
    EXPECT_GT(QueuedSendBytes(acc.connection), 0);
    // Closing with a full queue still delivers everything, then the end.
    CloseConnection(acc.connection);
    EXPECT_FALSE(ConnectionExists(acc.connection));
    std::string got = ClientRead(fd, 0, true);
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    close(fd);
}

TEST_F(SocketTest, Ipv6AndMappedAddresses) {
    int port6 = ListenOnPort(0, 0, "::1", false);
    if (port6 <= 0) GTEST_SKIP() << "no IPv6 loopback here";
    int fd = ConnectTo("::1", port6);
    ASSERT_GE(fd, 0);
    SocketEvent acc = WaitFor(kSocketAccepted);
    EXPECT_EQ(ConnectionAddress(acc.connection), "::1");
    close(fd);
    // A listener on every address takes IPv4 too and shows it as IPv4.
    int portAll = ListenOnPort(0, 0, "", false);
    ASSERT_GT(portAll, 0);
    int fd4 = ConnectTo("127.0.0.1", portAll);
    ASSERT_GE(fd4, 0);
    SocketEvent acc4 = WaitFor(kSocketAccepted);
    EXPECT_EQ(ConnectionAddress(acc4.connection), "127.0.0.1");
    close(fd4);
}

// Small replies (echo, prompts) must not wait for the peer's acknowledgement: every accepted
// socket has Nagle's rule off, whatever the listener's address family.
TEST_F(SocketTest, AcceptedSocketsSendAtOnce) {
    for (const char* bind : {"127.0.0.1", "::1", ""}) {
        SCOPED_TRACE(bind);
        int port = ListenOnPort(0, 0, bind, false);
        if (port <= 0 && std::string(bind) == "::1") continue;  // no IPv6 loopback here
        ASSERT_GT(port, 0);
        int fd = ConnectTo(std::string(bind) == "::1" ? "::1" : "127.0.0.1", port);
        ASSERT_GE(fd, 0);
        SocketEvent acc = WaitFor(kSocketAccepted);
        ASSERT_EQ(acc.kind, kSocketAccepted);
        EXPECT_EQ(ServerSideNoDelay(fd, port), 1);
        close(fd);
    }
}

TEST_F(SocketTest, ListenFailures) {
    EXPECT_EQ(ListenOnPort(0, 0, "127.0.0.1", true), 0);  // TLS without credentials
    EXPECT_EQ(ListenOnPort(0, 0, "not an address at all", false), 0);
    int port = ListenOnPort(0, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    EXPECT_EQ(ListenOnPort(0, port, "127.0.0.1", false), 0);  // in use
}

struct TlsFiles {
    TempFolder folder;
    std::string dir = folder.path, key, cert;
    TlsFiles() {
        key = dir + "/key.pem";
        cert = dir + "/cert.pem";
        std::string k, c;
        EXPECT_TRUE(MakeTlsKeyAndCertificate({"localhost", "127.0.0.1"}, 0, 86400, k, c));
        std::ofstream(key) << k;
        std::ofstream(cert) << c;
    }
};

TEST_F(SocketTest, TlsHandshakeThenData) {
    TlsFiles files;
    EXPECT_FALSE(SetTlsServerCredentials(files.key, files.dir + "/missing.pem"));
    ASSERT_TRUE(SetTlsServerCredentials(files.key, files.cert));
    int port = ListenOnPort(4, 0, "127.0.0.1", true);
    ASSERT_GT(port, 0);

    std::string clientGot;
    bool clientOk = false;
    std::thread client([&] {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        int fd = ConnectTo("127.0.0.1", port);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, "ping", 4) == 4) {
            char buf[16];
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n > 0) clientGot.assign(buf, static_cast<size_t>(n));
            clientOk = true;
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
        close(fd);
        SSL_CTX_free(ctx);
    });
    SocketEvent acc = WaitFor(kSocketAccepted);
    ASSERT_EQ(acc.listenerKind, 4);
    EXPECT_TRUE(IsTlsConnection(acc.connection));
    SocketEvent data = WaitFor(kSocketData);
    EXPECT_EQ(data.connection, acc.connection);
    EXPECT_EQ(ReadAll(acc.connection), "ping");
    EXPECT_EQ(SendConnectionText(acc.connection, "pong"), 4);
    EXPECT_EQ(WaitFor(kSocketClosed).connection, acc.connection);
    client.join();
    EXPECT_TRUE(clientOk);
    EXPECT_EQ(clientGot, "pong");
}

TEST_F(SocketTest, TlsHandshakeThatNeverFinishesIsDropped) {
    TlsFiles files;
    ASSERT_TRUE(SetTlsServerCredentials(files.key, files.cert));
    int port = ListenOnPort(4, 0, "127.0.0.1", true);
    SetTestTickMs(1000);
    int fd = ConnectTo("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitFor(kSocketAccepted, 200).kind, kSocketNoEvent);  // no handshake, no accept
    SetTestTickMs(1000 + 10001);
    NextSocketEvent();
    char c;
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_EQ(recv(fd, &c, 1, 0), 0);  // the server hung up
    close(fd);
    // A plain-text caller on the TLS port fails the handshake and is never reported either.
    int fd2 = ConnectTo("127.0.0.1", port);
    ASSERT_EQ(send(fd2, "hello there\r\n", 13, 0), 13);
    EXPECT_EQ(WaitFor(kSocketAccepted, 300).kind, kSocketNoEvent);
    close(fd2);
}

}  // namespace

namespace {

// Data events until one for the connection (or ms pass), waiting the way the loop does.
bool DataEventWithin(Connection c, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        SocketEvent ev = NextSocketEvent();
        if (ev.kind == kSocketData && ev.connection == c) return true;
        if (ev.kind == kSocketNoEvent) WaitForSocketActivity(5);
    }
    return false;
}

// A listener with one accepted caller; the caller's socket in fd.
Connection AcceptedCaller(int& fd) {
    int port = ListenOnPort(0, 0, "127.0.0.1", false);
    fd = ConnectTo("127.0.0.1", port);
    return WaitFor(kSocketAccepted).connection;
}

int64_t MsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST_F(SocketTest, InputLeftUnreadComesAgainNextRoundAndHeldInputNotUntilReleased) {
    int fd = -1;
    Connection c = AcceptedCaller(fd);
    ASSERT_GT(c, 0);
    ASSERT_EQ(send(fd, "hello", 5, 0), 5);
    ASSERT_TRUE(DataEventWithin(c, 3000));
    uint8_t buf[64];
    ASSERT_EQ(ReadConnection(c, buf, 2), 2);
    // Nothing new arrived: not again in this round, but the next wait ends at once for it.
    EXPECT_EQ(NextSocketEvent().kind, kSocketNoEvent);
    int64_t start = MsNow();
    EXPECT_TRUE(WaitForSocketActivity(1000));
    EXPECT_LT(MsNow() - start, 500);
    ASSERT_TRUE(DataEventWithin(c, 100));
    ASSERT_EQ(ReadConnection(c, buf, 1), 1);
    EXPECT_EQ(buf[0], 'l');

    // Held: neither the unread rest nor new bytes make an event, nor end a wait.
    HoldConnectionInput(c, true);
    ASSERT_EQ(send(fd, "world", 5, 0), 5);
    EXPECT_FALSE(DataEventWithin(c, 200));
    start = MsNow();
    EXPECT_FALSE(WaitForSocketActivity(100));
    EXPECT_GE(MsNow() - start, 90);
    EXPECT_FALSE(ConnectionPeerClosed(c));
    HoldConnectionInput(c, false);
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (got.size() < 7 && std::chrono::steady_clock::now() < end) {
        if (!DataEventWithin(c, 100)) continue;
        int64_t n;
        while ((n = ReadConnection(c, buf, sizeof buf)) > 0)
            got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "loworld");
    close(fd);
}

// Of many connections only those with something to say make events, in the order the
// connections came, and one that had nothing to say for a while is heard the moment it does.
// The owner's tag goes with the connection.
TEST_F(SocketTest, OnlyConnectionsWithInputMakeEventsInTheOrderTheyCame) {
    const int port = ListenOnPort(0, 0, "127.0.0.1", false);
    std::vector<int> fds;
    std::vector<Connection> ids;
    for (int i = 0; i < 5; ++i) {
        fds.push_back(ConnectTo("127.0.0.1", port));
        ids.push_back(WaitFor(kSocketAccepted).connection);
        ASSERT_GT(ids.back(), 0);
    }
    const auto dataEvents = [] {
        std::vector<Connection> got;
        for (SocketEvent ev = NextSocketEvent(); ev.kind != kSocketNoEvent; ev = NextSocketEvent())
            if (ev.kind == kSocketData) got.push_back(ev.connection);
        return got;
    };
    EXPECT_TRUE(dataEvents().empty());
    for (int i : {3, 0, 2}) ASSERT_EQ(send(fds[i], "k", 1, 0), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(WaitForSocketActivity(1000));
    EXPECT_EQ(dataEvents(), (std::vector<Connection>{ids[0], ids[2], ids[3]}));
    for (int i : {0, 2, 3}) EXPECT_EQ(ReadAll(ids[i]), "k");
    EXPECT_FALSE(WaitForSocketActivity(50));

    SetConnectionTag(ids[1], 7);
    ASSERT_EQ(send(fds[1], "late", 4, 0), 4);
    ASSERT_TRUE(DataEventWithin(ids[1], 3000));
    EXPECT_EQ(ReadAll(ids[1]), "late");
    EXPECT_EQ(ConnectionTag(ids[1]), 7);
    EXPECT_EQ(ConnectionTag(ids[0]), 0);
    close(fds[1]);
    EXPECT_EQ(WaitFor(kSocketClosed).connection, ids[1]);
    EXPECT_EQ(ConnectionTag(ids[1]), 0);  // forgotten with the connection
    for (int i : {0, 2, 3, 4}) close(fds[i]);
}

TEST_F(SocketTest, ACallerWhoHangsUpHasTheRestOfItsInputDropped) {
    int fd = -1;
    Connection c = AcceptedCaller(fd);
    ASSERT_GT(c, 0);
    std::string flood(32 * 1024, 'W');
    ASSERT_EQ(send(fd, flood.data(), flood.size(), 0), static_cast<ssize_t>(flood.size()));
    shutdown(fd, SHUT_WR);
    ASSERT_TRUE(DataEventWithin(c, 3000));
    uint8_t buf[16];
    ASSERT_EQ(ReadConnection(c, buf, sizeof buf), 16);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ConnectionPeerClosed(c) && std::chrono::steady_clock::now() < end) {
        NextSocketEvent();
        WaitForSocketActivity(5);
    }
    ASSERT_TRUE(ConnectionPeerClosed(c));
    DropClosedConnectionInput(c);
    EXPECT_EQ(ReadConnection(c, buf, sizeof buf), 0);
    EXPECT_EQ(WaitFor(kSocketClosed, 1000).connection, c);
    EXPECT_FALSE(ConnectionExists(c));
    close(fd);
}

// Closing with the caller's input unread must not reset the connection: the caller reads all
// that was sent and then the end, and may still write its goodbye (as an SSH client sends its
// disconnect after the channel's close). A caller that never ends is let go after a while.
TEST_F(SocketTest, AClosedConnectionEndsCleanlyThenLetsGoOfAPeerThatStaysOpen) {
    int fd = -1;
    Connection c = AcceptedCaller(fd);
    ASSERT_GT(c, 0);
    ASSERT_EQ(send(fd, "keys nobody read", 16, 0), 16);
    ASSERT_TRUE(DataEventWithin(c, 3000));
    EXPECT_EQ(SendConnectionText(c, "last words"), 10);
    CloseConnection(c);
    EXPECT_FALSE(ConnectionExists(c));

    char buf[64];
    std::string got;
    ssize_t n;
    errno = 0;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << "the end, not a reset: " << strerror(errno);
    EXPECT_EQ(got, "last words");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(send(fd, "bye", 3, MSG_NOSIGNAL), 3) << strerror(errno);
        WaitForSocketActivity(20);
    }

    // Past the limit the board's side is gone: the second write after it meets the reset.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
    while (std::chrono::steady_clock::now() < end) {
        WaitForSocketActivity(50);
        NextSocketEvent();
    }
    send(fd, "x", 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(send(fd, "x", 1, MSG_NOSIGNAL), -1);
    EXPECT_EQ(NextSocketEvent().kind, kSocketNoEvent);
    close(fd);
}

TEST_F(SocketTest, AnOfferTakesWhatTheSocketTakesAndWritabilityEndsTheWait) {
    int fd = -1;
    Connection c = AcceptedCaller(fd);
    ASSERT_GT(c, 0);
    // A caller who doesn't read: the kernel fills, then at most 64 KB wait in the queue.
    std::string bytes(32 * 1024 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 % 251);
    auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t offered = 0;
    int64_t taken = OfferConnection(c, data, bytes.size());
    ASSERT_GT(taken, 0);
    ASSERT_LT(static_cast<size_t>(taken), bytes.size());
    offered += static_cast<size_t>(taken);
    EXPECT_GT(QueuedSendBytes(c), 0);
    EXPECT_LE(QueuedSendBytes(c), 64 * 1024);
    EXPECT_EQ(OfferConnection(c, data + offered, bytes.size() - offered), 0);
    EXPECT_FALSE(WaitForSocketActivity(50)) << "nothing to write to yet";

    // The caller reads: the socket takes more, which ends the wait; everything arrives in order.
    std::string got;
    std::thread reader([&] {
        char in[65536];
        while (got.size() < bytes.size()) {
            ssize_t n = recv(fd, in, sizeof in, 0);
            if (n <= 0) break;
            got.append(in, static_cast<size_t>(n));
        }
    });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (offered < bytes.size() && std::chrono::steady_clock::now() < end) {
        EXPECT_TRUE(WaitForSocketActivity(1000));
        NextSocketEvent();
        taken = OfferConnection(c, data + offered, bytes.size() - offered);
        ASSERT_GE(taken, 0);
        offered += static_cast<size_t>(taken);
    }
    while (QueuedSendBytes(c) > 0 && std::chrono::steady_clock::now() < end) {
        WaitForSocketActivity(100);
        NextSocketEvent();
    }
    reader.join();
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);
    close(fd);
}

TEST_F(SocketTest, WakeMainLoopEndsAWaitFromAnotherThread) {
    ASSERT_GT(ListenOnPort(0, 0, "127.0.0.1", false), 0);
    std::thread waker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WakeMainLoop();
    });
    int64_t start = MsNow();
    EXPECT_TRUE(WaitForSocketActivity(3000));
    EXPECT_LT(MsNow() - start, 1000);
    waker.join();
    EXPECT_FALSE(WaitForSocketActivity(20)) << "one wake ends one wait";
}
