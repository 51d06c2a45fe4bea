// The nodelist table as the netmail screens use it: its rows, the look-up a caller types
// after "?", the row count and the BinkP host of one node. Importing a nodelist file is the
// FidoNet start-up's job; until it runs, the table is made empty on first use.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fidonet/address.h"

// One row of table nodelist; addr is "zone:net/node" (never a point) and the key.
struct NodelistRow {
    std::string addr;
    int64_t zone = 0, net = 0, node = 0;
    std::string kind, name, location, sysop, flags;
    // Where it answers BinkP: "host" or "host:port"; empty when it does not.
    std::string host;
};

// CREATE TABLE IF NOT EXISTS nodelist (...); safe to call any number of times.
bool CreateNodelistTable();
// Clears hits, fills them and returns their number. The text, trimmed: "z:n/" lists net n of
// zone z by node number; an address finds the one row of its zone:net/node (the point is not
// looked up, no limit); anything else matches sysop, name or place (LIKE, in address order).
// Empty text gives no hits. limit caps the first and the last form.
int64_t SearchNodelist(const std::string& text, std::vector<NodelistRow>& hits, int64_t limit);
// The number of rows of nodelist.
int64_t NodelistCount();
// The BinkP host of the node (its point is not used) from the host column, with port set
// from a "host:port" value (24554 otherwise); the empty text when the nodelist gives none.
std::string NodeBinkpHost(const FidoAddress& address, int64_t& port);
