// Listeners: the kinds of listener, and opening every listener of [network] and [tls] at
// start-up. Admitting each connection is bans.h's, routing socket events intake.h's.
// Main thread only.
#pragma once
#include <string>

enum ListenerKind : int {
    kListenTelnet = 0,
    kListenRaw = 1,
    kListenViewdata = 2,
    kListenHttp = 3,
    kListenTelnetTls = 4,
    kListenHttps = 5,
    kListenMinitel = 6,
    kListenBinkp = 7,
    kListenSsh = 8,
    kListenRlogin = 9,
    kListenGopher = 10,
    kListenFinger = 11,
    kListenNntp = 12,
    kListenPop3 = 13,
    kListenSmtp = 14,
    kListenIrc = 15,
    kListenNntpTls = 16,
    kListenPop3Tls = 17,
    kListenSmtpTls = 18,
    kListenIrcTls = 19,
    kListenBinkpTls = 20,
    kListenGemini = 21,
    kListenBoardLink = 22
};

// Set when any TLS listener opened.
extern bool TlsListening;

// Opens every listener the settings ask for; the number that opened. A bind address that isn't
// this computer's is logged once, and then none is tried.
int StartListeners();
// For the "is up" line: " (not listening: http on port 8080, SSH on port 2222)" naming the
// listeners that failed to open, or empty when none did.
std::string FailedListenersNote();
bool OpenListener(int kind, int port, const std::string& label, bool tls);
