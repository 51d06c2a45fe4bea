// The reader's thread tree (state 67: the conversation around the message on screen as an
// indented, numbered list; picking a number moves the reader there) and its reaction prompt
// (state 68), with the reaction symbols and the one-line summary other screens use too.
// The tree lists "th" + n = the message id under number n, and "ths" = how many.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

// A message of the thread.
struct ThreadRow {
    int64_t id = 0, replyto = 0;
    std::string fromname, subject;
    int64_t posted = 0;
};

void ShowThread(Node& node);
// Appends the lines of the parent's replies and, depth first, of theirs, raising the counter.
// Only replies with a higher id than what they answer count, so a reply cycle in imported
// data (or a message answering itself) ends.
void AddThreadChildren(Node& node, const std::vector<ThreadRow>& rows, int64_t parent,
                       int64_t depth, int64_t& counter);
void HandleThreadPick(Node& node, const std::string& line);
void HandleReactionInput(Node& node, const std::string& key);
// The symbol of a reaction kind (1..5; empty for any other) for the node's terminal; the
// emoji when there is no node (the web site).
std::string ReactionSymbol(const Node* node, int64_t kind);
// "+1 3  <3 1": each kind the message has, in kind order, with its count; empty when none.
std::string ReactionSummary(const Node* node, int64_t messageId);
