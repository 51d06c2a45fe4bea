// Following: a user follows an area, a thread (by its root message) or a writer, one row per
// (user, kind, target) in the follows table. The kinds are "area", "thread" and "user".
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

// Removes the follow when it exists (false), else adds it now (true).
bool ToggleFollow(int64_t user, const std::string& kind, int64_t target);
// 1 when the user follows the thing, else 0.
int64_t IsFollowing(int64_t user, const std::string& kind, int64_t target);
// "the Chat area", "the thread "Hello"", "ann's posts"; "" for any other kind.
std::string FollowLabel(const std::string& kind, int64_t target);
