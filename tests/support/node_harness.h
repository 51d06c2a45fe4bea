// A unit-test harness for nodes: a fresh node table with the defaults, a pinned tick, and
// in-memory connections whose sent bytes, closes and node log lines are captured through the
// node I/O hooks. One harness at a time; its destructor puts every hook and table back.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/node.h"

struct NodeHarness {
    NodeHarness();
    ~NodeHarness();
    NodeHarness(const NodeHarness&) = delete;
    NodeHarness& operator=(const NodeHarness&) = delete;

    // Allocates a node on a new in-memory connection (none for serial and visitor kinds).
    // Fails the test (and returns node 0) when no slot is free.
    Node& Open(int64_t kind = kConnTelnet, const std::string& address = "127.0.0.1",
               const std::string& iface = "telnet");
    // A key name or a finished line, as the input decoder hands it over.
    void Input(Node& node, const std::string& text);
    void Step(Node& node);
    // One step of every node in use, in number order.
    void StepAll();
    void SetTick(int64_t ms);
    void Advance(int64_t ms);

    // Bytes the connection has taken so far; TakeSent also forgets them.
    std::string Sent(Connection connection) const;
    std::string TakeSent(Connection connection);
    // A member's node on a raw connection, plain text (no ANSI, no colour), as the game screens'
    // tests read them.
    Node& OpenPlainMember(int64_t userId, const std::string& handle, int64_t level);
    // One step of the node, then what it was sent since the last take, with LF line ends.
    std::string StepText(Node& node);
    // Bytes waiting in the node's buffer (not yet flushed).
    static std::string Pending(const Node& node);
    // How many bytes the connection takes per send: -1 everything (the default), 0 nothing,
    // kBroken makes every send fail.
    void SetAccept(Connection connection, int64_t perSend);
    static constexpr int64_t kBroken = -2;

    int64_t tick = 1000000;
    Connection nextConnection = 100;
    std::map<Connection, std::string> sent;
    std::map<Connection, int64_t> accept;
    std::vector<Connection> closed;
    std::vector<std::string> logs;
    // True when a logged line equals the text.
    bool Logged(const std::string& text) const;
};
