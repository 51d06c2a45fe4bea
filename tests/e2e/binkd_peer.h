// Debian's binkd as a FidoNet peer of the end-to-end tests: its own folders and config on a
// free port, served in the background or polling once; and the small shell helpers the BinkP
// tests share.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

std::string ShellQuoted(const std::string& s);
// "/usr/bin/python3 <tests/e2e/name>", ready for more arguments.
std::string PythonScript(const std::string& name);
// sqlite3's output for the board's database.
std::string BoardSql(const std::string& folder, const std::string& sql);
// The regular files of the folder, sorted.
std::vector<std::string> RegularFilesIn(const std::string& folder);
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

struct Binkd {
    TempFolder dir;
    std::string address;
    int port;
    explicit Binkd(const std::string& addr = "21:1/1");
    ~Binkd();
    // node: the board's node line ("21:1/100@fidonet 127.0.0.1:port password").
    void Configure(const std::string& node);
    // Starts the server in the background and waits until it listens.
    void Serve();
    // binkd -p -P node (with the flags): one poll to its end; the exit code.
    int Poll(const std::string& node, const std::string& flags = "");
    std::string Log() const;
};
