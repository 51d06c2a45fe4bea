// The user and ban upkeep the panel's actions need: deleting and merging accounts (with
// their callers hung up and their web sessions ended), lifting a ban, running a scheduled
// event by name, and hanging up the nodes of a user or an address. Main thread only.
#pragma once
#include <cstdint>
#include <string>

// Removes the user's received mail, marks, votes, Varidada row, reactions, SSH keys and the
// users row (each statement by itself); their messages stay under their name from nobody.
// Ends the user's web BBS and panel sessions.
void DeleteUser(int64_t userId);
// Moves the first user's messages, mail, calls, scores, one-liners, reactions and keys to the
// second, adds their counts to the second's, hangs up the first's nodes and deletes the first.
// False (nothing done) when the two are the same or either is 0.
bool MergeUsers(int64_t fromId, int64_t intoId);
// Removes the ban stored under exactly that text.
void UnbanAddress(const std::string& address);
// name + ": " + the result of running the event named exactly so; "There's no event " + name.
std::string RunEventNow(const std::string& name);
// Hangs up every node in use of the user, without a notice; how many.
int HangUpUserNodes(int64_t userId);
// Hangs up every node in use whose address is the address or, for a text ending in ".",
// begins with it; how many.
int HangUpAddressNodes(const std::string& address);
