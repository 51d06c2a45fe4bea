// /setup: the form, its checks, the sysop's account and the ini keys it answers (the board's
// name, its sysop and where it is).
#include "web/setup_page.h"

#include <deque>

#include "accounts/accounts.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/ini_writer.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/orvlink.h"
#include "platform/clock.h"
#include "terminal/bans.h"
#include "web/http_params.h"
#include "web/routes.h"
#include "web/site_page.h"
#include "web/sysop/panel_layout.h"
#include "web/web_server.h"
#include "web/web_sessions.h"

namespace {
constexpr int64_t kTokenSeconds = 3600;
constexpr size_t kTokensKept = 32;

struct SetupToken {
    std::string token;
    int64_t expires = 0;
};
// Newest last; the oldest go first when the list is full.
std::deque<SetupToken> SetupTokens;

std::string DrawSetupToken() {
    const int64_t now = NowSeconds();
    std::erase_if(SetupTokens, [&](const SetupToken& t) { return t.expires <= now; });
    while (SetupTokens.size() >= kTokensKept) SetupTokens.pop_front();
    SetupToken t{RandomWebToken(kSessionTokenLength), now + kTokenSeconds};
    if (!t.token.empty()) SetupTokens.push_back(t);
    return t.token;
}

bool TakeSetupToken(const std::string& token) {
    const int64_t now = NowSeconds();
    for (auto it = SetupTokens.begin(); it != SetupTokens.end(); ++it) {
        if (token.empty() || it->token != token || it->expires <= now) continue;
        SetupTokens.erase(it);
        return true;
    }
    return false;
}

// One header of the request's head, the name compared without regard to case; "" when absent.
std::string HeadField(const std::string& head, const std::string& name) {
    for (const std::string& raw : SplitLines(head)) {
        const std::string line = raw.ends_with("\r") ? raw.substr(0, raw.size() - 1) : raw;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (LowerAscii(TrimSpaces(line.substr(0, colon))) == name)
            return TrimSpaces(line.substr(colon + 1));
    }
    return "";
}

// No Origin (a plain client) passes; one that names another host or port does not.
bool OriginIsOwnHost(const HttpRequest& req) {
    const std::string origin = HeadField(req.head, "origin");
    if (origin.empty()) return true;
    const std::string host = LowerAscii(HeadField(req.head, "host"));
    const size_t scheme = origin.find("://");
    if (scheme == std::string::npos || host.empty()) return false;
    return LowerAscii(origin.substr(scheme + 3)) == host;
}

// Four dotted decimal numbers of 0..255: the form of an IPv4 address, not a name.
bool IsIpv4Literal(const std::string& text) {
    int parts = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t dot = text.find('.', at);
        if (dot == std::string::npos) dot = text.size();
        const std::string part = text.substr(at, dot - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// The Host header names this machine: "localhost", a loopback or private address literal
// (IPv6 in brackets), or the board's own host name, each with or without a port. A page of
// another site whose name was made to point here (DNS rebinding) names itself, not these.
bool HostIsThisMachine(const HttpRequest& req) {
    std::string host = LowerAscii(HeadField(req.head, "host"));
    if (host.empty()) return false;
    std::string port;
    if (host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return false;
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (host.empty() || host.find_first_not_of("0123456789abcdef:.") != std::string::npos)
            return false;
    } else {
        const size_t colon = host.find(':');
        if (colon != std::string::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
    }
    if (!port.empty() && (port.size() < 2 || port[0] != ':' ||
                          port.find_first_not_of("0123456789", 1) != std::string::npos))
        return false;
    if (host == "localhost" || host == LowerAscii(BoardSettings.hostname)) return true;
    const bool literal = host.find(':') != std::string::npos || IsIpv4Literal(host);
    return literal && IsLocalAddress(host);
}

bool IsHandleChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '.' || c == '_';
}

std::string FormValue(const std::string& text) {
    return "'" + EscapeForHtml(text) + "'";
}

std::string CleanField(const HttpConnection& http, const char* name) {
    return TrimSpaces(StripControlChars(FormField(http, name)));
}

void SendHtml(HttpConnection& http, const std::string& page) {
    SendHttpText(http, "200 OK", "text/html; charset=utf-8", page, "");
}

// The first failed check's message; "" when all pass.
std::string CheckSetup(const std::string& name, const std::string& handle,
                       const std::string& password, const std::string& again) {
    if (name.empty() || Utf8Length(name) > 30)
        return "The BBS needs a name (30 characters at most).";
    bool handleOk = handle.size() >= 3 && handle.size() <= 20;
    for (char c : handle) handleOk = handleOk && IsHandleChar(c);
    // As at joining: a handle is handed to doors, where a leading "-" reads as an option.
    handleOk = handleOk && handle.front() != '-';
    if (!handleOk) return "A handle is 3 to 20 letters, digits, spaces, - _ and dots.";
    if (Utf8Length(password) < 8 || password != again)
        return "The passwords must be the same, and 8 characters or more.";
    return "";
}

void ApplyBoardName(const std::string& name) {
    if (name == BoardSettings.name) return;
    SetIniKey("system", "name", name);
    // The network name follows the board's name only where it was the board's name.
    if (OrvlinkSettings.name == BoardSettings.name) OrvlinkSettings.name = name;
    BoardSettings.name = name;
}
// Makes the account from the hash and writes the keys; answers on the connection when given.
void FinishSetup(HttpConnection* http, const std::string& hash, const std::string& name,
                 const std::string& handle, const std::string& location, const std::string& peer) {
    // Another setup may have finished while this hash was made.
    if (!HasNoLocalUsers()) {
        if (http)
            SendHttpText(*http, "404 Not Found", "text/plain",
                         "This BBS is set up: its sysop is at /sysop.", "");
        return;
    }
    const int64_t id = CreateUserWithHash(handle, hash, FirstChars(location, 30), 100, peer);
    if (id == 0) {
        if (http)
            SendHtml(*http, SetupForm("The sysop couldn't be made (" + LastSqlErrorText() + ").",
                                      name, handle, location));
        return;
    }
    ExecSql("UPDATE users SET level = 100 WHERE id = :id", {{":id", id}});
    ApplyBoardName(name);
    if (handle != BoardSettings.sysop) {
        SetIniKey("system", "sysop", handle);
        BoardSettings.sysop = handle;
    }
    // Where the board is, when the sysop said (the field may be left empty: then the ini's
    // own line stays).
    const std::string place = FirstChars(location, 30);
    if (!place.empty() && place != BoardSettings.location) {
        SetIniKey("system", "location", place);
        BoardSettings.location = place;
    }
    LogLine("setup: " + handle + " is the sysop of " + name + " (set up from " + peer + ")");
    if (!http) return;
    SendHtml(*http,
             SysopPage("Set up",
                       "<p>" + EscapeForHtml(name) + " is ready, and " + EscapeForHtml(handle) +
                           " is its sysop.</p><p><a href=/sysop>The sysop panel</a> "
                           "&middot; <a href=/>the BBS's home page</a> &middot; call it by "
                           "telnet on port " +
                           std::to_string(BoardSettings.telnet_port) + ".</p>",
                       nullptr));
}
}  // namespace

void ResetSetupTokens() {
    SetupTokens.clear();
}

std::string SetupForm(const std::string& message, const std::string& name,
                      const std::string& handle, const std::string& location) {
    std::string body;
    if (!message.empty()) body += "<p class=bad>" + EscapeForHtml(message) + "</p>";
    body +=
        "<p>This BBS has no users yet. Give it a name, and make its sysop: the one who runs it, "
        "with every power on the BBS and the web panel.</p><form method=post action=/setup>"
        "<input type=hidden name=f value=" +
        DrawSetupToken() +
        "><p>The BBS's name<br><input name=name size=30 maxlength=30 value=" + FormValue(name) +
        "></p><p>Your handle, as sysop<br><input name=u size=20 maxlength=20 "
        "autocomplete=username value=" +
        FormValue(handle) +
        "></p><p>Where you are (shown to callers; can be left empty)<br><input name=l size=30 "
        "maxlength=30 value=" +
        FormValue(location) +
        "></p><p>A password (8 or more characters)<br><input name=p type=password "
        "autocomplete=new-password></p><p>The password again<br><input name=p2 type=password "
        "autocomplete=new-password></p><p><button>Set it up</button></p></form><p "
        "style='color:#777'>This page is only here while there are no users, and only for this "
        "machine and the local network. Everything else is in orvik.ini (docs/CONFIG.md).</p>";
    return SysopPage("Setting up", body, nullptr);
}

void ServeFirstRunSetup(HttpConnection& http, const HttpRequest& req) {
    if (!HasNoLocalUsers())
        return SendHttpText(http, "404 Not Found", "text/plain",
                            "This BBS is set up: its sysop is at /sysop.", "");
    if (!IsLocalAddress(http.peerAddress) || !HostIsThisMachine(req))
        return SendHttpText(http, "403 Forbidden", "text/plain",
                            "Setting up is for this machine and its local network.", "");
    if (req.method != "POST")
        return SendHtml(http, SetupForm("", BoardSettings.name, BoardSettings.sysop, ""));
    if (!OriginIsOwnHost(req) || !TakeSetupToken(FormField(http, "f")))
        return SendHttpText(http, "403 Forbidden", "text/plain", "Reload the page and try again.",
                            "");
    const std::string name = CleanField(http, "name");
    const std::string handle = CleanField(http, "u");
    const std::string location = CleanField(http, "l");
    const std::string failure =
        CheckSetup(name, handle, FormField(http, "p"), FormField(http, "p2"));
    if (!failure.empty()) return SendHtml(http, SetupForm(failure, name, handle, location));
    // bcrypt runs on a worker; the account is made when the hash is back, and the answer goes
    // to the connection if it is still there.
    const std::string key = std::to_string(http.connection);
    const std::string peer = http.peerAddress;
    StartPasswordHash(FormField(http, "p"), [=](std::string hash) {
        auto it = WebConnections.find(key);
        HttpConnection* open =
            it != WebConnections.end() && !it->second.answered ? &it->second : nullptr;
        FinishSetup(open, hash, name, handle, location, peer);
    });
}
