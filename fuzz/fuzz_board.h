// The fuzz targets' board: one temporary data folder with its database and a member, the
// global tables built as the server builds them at start, the node I/O hooks turned to nothing
// and the clock pinned. Every target feeds its bytes through the entry the server itself uses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

struct FuzzBoard {
    std::string dir;     // the data folder, with a trailing "/"
    int64_t member = 0;  // a level-50 member's user id
};

// Made on the first call; the same board for every input of the run.
FuzzBoard& Board();
// The node table emptied and one node of the kind on connection 100, its detection done.
Node& FreshNode(int64_t connKind, const std::string& iface);
// A few steps of the node with the tick moved on between them, so that waits (the terminal
// probe, pauses) run out and the screens the input leads to are drawn.
void StepNode(Node& node, int steps);
// Hands the input to the node's reader a slice at a time, as the intake does between steps,
// stepping the node after each slice and a few times at the end.
void FeedNodeInSlices(Node& node, const uint8_t* data, size_t size, size_t slice,
                      void (*reader)(Node&, const uint8_t*, size_t));
// FidoNet on, this board 21:1/100, and the inbound folder the one given (made here) unless
// that is empty.
void FuzzFidoNode(const std::string& inbound);
// Adds the link 21:1/node with the outbound folder and session password.
void AddFuzzLink(int node, const std::string& outboundFolder, const std::string& password = "");
// Writes the bytes to <data folder>name and gives the path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);
