// The nodelist table: importing the newest nodelist file at start-up (once per file, by its
// name, size and time kept in stats "nodelist"), its rows, the look-up a caller types after
// "?", the row count and the BinkP host of one node. Main thread only.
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

// The file the [fido] nodelist setting points to now (the newest match of a pattern, never a
// .zip); "" for none.
std::string PickNodelistFile();
// Makes the table and imports the picked file when its signature is new, in one transaction.
void ImportNodelist();
// The BinkP host of a nodelist flag list by its IBN and INA flags ("" for none); port gets
// 24554 unless a flag says otherwise.
std::string NodelistBinkpHost(const std::string& flags, int64_t& port);
