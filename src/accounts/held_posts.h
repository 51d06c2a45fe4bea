// Held posts: the sysop's screen that works through them (states 93 and 94) and the operations
// the web sysop panel shares, which know nothing of nodes. Approving posts through the one
// storing step; both outcomes mail a local writer from user 0 "Sysop".
// Invariants: a held post is deleted only once it is stored (approved) or turned down; a post
// already gone changes nothing, logs nothing and mails nobody. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

int64_t CountHeldPosts();
// Posts the held post; the new message id, 0 when it does not exist or could not be stored
// (then it stays held and nobody is mailed). who is the actor for the log line.
int64_t ApproveHeldPost(int64_t heldId, const std::string& who);
// Deletes the held post and tells its writer, with "Why: " and the reason when one is given.
// False when there was no such post.
bool RejectHeldPost(int64_t heldId, const std::string& who, const std::string& reason);

void ShowHeldMessage(Node& node);
void HandleHeldMessageKey(Node& node, const std::string& key);
void HandleRejectReason(Node& node, const std::string& line);
