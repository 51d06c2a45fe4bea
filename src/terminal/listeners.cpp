// Opening the listeners at start-up. Only the protocols this server speaks so far open: telnet,
// raw TCP, viewdata, HTTP, Minitel, SSH, rlogin, gopher, finger, NNTP, POP3, SMTP, the board
// links, IRC, BinkP, and the TLS forms of telnet, HTTP, NNTP, POP3, SMTP and IRC, gemini and
// BinkP; the others' kinds stay closed.
#include "terminal/listeners.h"

#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "federation/orvlink.h"
#include "fidonet/fido_settings.h"
#include "platform/bind_address.h"
#include "platform/net.h"
#include "services/irc.h"
#include "services/line_sessions.h"
#include "terminal/intake.h"
#include "terminal/ssh_session.h"
#include "terminal/tls_credentials.h"

// Turns the port settings into listening sockets at start-up and keeps what is needed to report
// the outcome. StartListeners checks the bind address, then passes one kind after another to
// OpenListener, plain protocols first and TLS ones after the key and certificate are loaded.
// OpenListener logs each attempt and adds failures to FailedListeners, which FailedListenersNote
// later joins into one phrase, so the note is meaningful only after StartListeners has run.
// TlsListening turns true with the first TLS listener that opens, and nothing here sets it back.
bool TlsListening = false;

namespace {
// "http on port 8080" for each listener that was tried and failed, in the order tried.
std::vector<std::string> FailedListeners;
}  // namespace

// Returns true only when the port was really opened. False covers both a port that is switched off
// and one that failed, but only the failure is logged and remembered, so a port of 0 stays out of
// the note.
bool OpenListener(int kind, int port, const std::string& label, bool tls) {
    // A port outside 1-65535 is off (the ini check names it), never tried.
    if (port <= 0 || port > 65535) return false;
    // A result of zero or below counts as failure; the bind address is the same for every kind.
    if (ListenOnPort(kind, port, BoardSettings.bind, tls) <= 0) {
        LogLine("can't listen for " + label + " on port " + std::to_string(port) +
                " (in use, or needs more rights?)");
        FailedListeners.push_back(label + " on port " + std::to_string(port));
        return false;
    }
    LogLine("listening: " + label + " on port " + std::to_string(port));
    return true;
}

std::string FailedListenersNote() {
    if (FailedListeners.empty()) return "";
    std::string note = " (not listening: ";
    for (size_t i = 0; i < FailedListeners.size(); ++i)
        note += (i ? ", " : "") + FailedListeners[i];
    return note + ")";
}

// The count grows by adding OpenListener's bool, so an open listener adds 1 and a closed or
// switched-off one adds 0.
int StartListeners() {
    const auto& s = BoardSettings;
    // Emptied first, so a second call would not repeat the failures of the first. The early return
    // below therefore leaves the note empty too: that case is told by its log line alone.
    FailedListeners.clear();
    // Every listener takes the bind address: one that isn't this computer's fails them all.
    if (!IsBindableAddress(s.bind)) {
        LogLine("can't listen on " + s.bind +
                ": it isn't an address of this computer (bind in [network] of " + s.iniPath + ")");
        return 0;
    }
    int opened = 0;
    opened += OpenListener(kListenTelnet, s.telnet_port, "telnet", false);
    opened += OpenListener(kListenRaw, s.raw_port, "raw TCP (ANSI)", false);
    opened += OpenListener(kListenViewdata, s.viewdata_port, "viewdata", false);
    opened += OpenListener(kListenHttp, s.http_port, "http", false);
    opened += OpenListener(kListenMinitel, s.minitel_port, "Minitel", false);
    // The host key is loaded or made only once the SSH port is open, so a board without SSH never
    // touches it here. The listener counts even if the key step fails; only the fingerprint line
    // is then missing.
    if (s.ssh_port > 0 && OpenListener(kListenSsh, s.ssh_port, "SSH", false)) {
        ++opened;
        if (LoadOrMakeHostKey()) LogLine("ssh: host key " + HostKeyFingerprint());
    }
    opened += OpenListener(kListenRlogin, s.rlogin_port, "rlogin", false);
    opened += OpenListener(kListenGopher, s.gopher_port, "gopher", false);
    opened += OpenListener(kListenFinger, s.finger_port, "finger", false);
    opened += OpenListener(kListenNntp, s.nntp_port, "NNTP (newsreaders)", false);
    opened += OpenListener(kListenPop3, s.pop3_port, "POP3 (mail)", false);
    opened += OpenListener(kListenSmtp, s.smtp_port, "SMTP (mail, to this BBS only)", false);
    if (OrvlinkSettings.on)
        opened += OpenListener(kListenBoardLink, static_cast<int>(OrvlinkSettings.port),
                               "Orvlink (linked Orvik BBSes)", false);
    // Runs before both the plain and the TLS IRC listener, and whatever their ports are, since
    // either may be the only one open.
    InstallIrcServer();
    opened += OpenListener(kListenIrc, s.irc_port, "IRC (the teleconference)", false);
    const bool fido = FidoSettings.on;
    if (fido && FidoSettings.binkp_port > 0)
        opened += OpenListener(kListenBinkp, static_cast<int>(FidoSettings.binkp_port),
                               "BinkP (FidoNet " + FidoSettings.address + ")", false);
    if (PrepareTlsKeyAndCert()) {
        // The credentials must be in place before the first TLS listener is tried. When they can't
        // be set, the plain listeners stay open and are counted, and the TLS ones, never tried,
        // don't appear in the failure note.
        if (!SetTlsServerCredentials(TlsKeyPath, TlsCertPath)) {
            LogLine("tls: no " + TlsKeyPath + " or " + TlsCertPath + ": no TLS listeners");
            return opened;
        }
        if (OpenListener(kListenTelnetTls, s.telnets_port, "telnet over TLS", true)) {
            ++opened;
            TlsListening = true;
        }
        if (OpenListener(kListenHttps, s.https_port, "https", true)) {
            ++opened;
            TlsListening = true;
        }
        const struct {
            int kind, port, protocol;
            const char* label;
        } mailNews[] = {{kListenNntpTls, s.nntps_port, 1, "NNTP over TLS"},
                        {kListenPop3Tls, s.pop3s_port, 2, "POP3 over TLS"},
                        {kListenSmtpTls, s.smtps_port, 3, "SMTP over TLS"},
                        {kListenIrcTls, s.ircs_port, 4, "IRC over TLS"}};
        // A port is recorded in TlsPortByProtocol only after its listener opened, so a failed or
        // switched-off one leaves its entry untouched. The IRC row opens and counts like the
        // others but records no port.
        for (const auto& l : mailNews) {
            if (!OpenListener(l.kind, l.port, l.label, true)) continue;
            ++opened;
            TlsListening = true;
            if (l.protocol != kLineProtocolIrc) TlsPortByProtocol[l.protocol] = l.port;
        }
        // Gemini has no plain counterpart above: without TLS credentials it isn't opened.
        if (OpenListener(kListenGemini, s.gemini_port, "Gemini", true)) {
            ++opened;
            TlsListening = true;
        }
        if (fido && FidoSettings.binkps_port > 0 &&
            OpenListener(kListenBinkpTls, static_cast<int>(FidoSettings.binkps_port),
                         "BinkP over TLS", true)) {
            ++opened;
            TlsListening = true;
        }
    }
    return opened;
}
