// A board with ActivityPub on over http at 127.0.0.x:<its web port>, and the python peer of
// ap_peer.py (a remote server with its own key), for the ActivityPub end-to-end tests.
#pragma once
#include <sys/types.h>

#include <string>

#include "support/e2e.h"

struct ApBoard {
    TempFolder dir;
    std::string address = "127.0.0.1";
    int http = 0, telnet = 0;
    int starts = 0;  // "is up:" lines the log should hold after the next start
    ServerProcess server;
    ~ApBoard();
    // Writes the ini (bound to the address) and starts; loopback lets the board's requests go
    // to the peer on loopback over http.
    bool Start(bool loopback = true, const std::string& extraIni = "");
    bool Restart(bool loopback = true);
    int Stop();
    std::string Base() const;  // http://address:port
    std::string Domain() const;
    std::string Log() const;
};

struct ApPeer {
    TempFolder dir;
    std::string address = "127.0.0.1";
    int port = 0;
    pid_t pid = -1;
    ~ApPeer();
    bool Start();
    std::string Base() const;
    // POSTs the JSON to a control path (/ctl/...) and gives the answer's body.
    std::string Control(const std::string& path, const std::string& json) const;
    // Has the peer sign and POST the activity JSON to the URL as the user (extra members of
    // the send spec, such as "tamper", "age" or "headers", after it); the board's status.
    int Send(const std::string& user, const std::string& to, const std::string& activity,
             const std::string& extra = "") const;
    // The requests the peer has received, as a JSON array.
    std::string Log() const;
};

// The JSON text read by python3's json module with the expression applied to it as "d"
// (e.g. "len([r for r in d if r['method'] == 'GET'])"); what it printed, trimmed.
std::string JsonEval(const std::string& json, const std::string& expression);
