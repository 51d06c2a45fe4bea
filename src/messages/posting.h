// The one posting entry every interface stores a public message through (terminal editors,
// viewdata response frames, the web BBS, NNTP, REP packets, the ActivityPub inbox), and the
// storing step with its side effects: the writer's post count, the "messages" counter,
// follower alerts, the ActivityPub hand-off and badges, in that order.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

// A message id above 0 when stored; -1 when the post waits in heldposts; 0 when the filter
// turned it away or the database failed.
using PostOutcome = int64_t;

// Set by every PostMessage call: "" (stored, or the database failed), "held" or "rejected".
// Read it right after the call; the next post empties it.
extern std::string PostOutcomeWord;

// Applies the trusted level, the word filter and the moderated-area hold. Tests no rights:
// CanWriteArea is the caller's.
PostOutcome PostMessage(int64_t areaId, int64_t fromUser, const std::string& fromName,
                        const std::string& toName, const std::string& subject,
                        const std::string& body, int64_t replyTo);
// Inserts the message (posted = now) and fans out its side effects, all in one unit; the new
// id, or 0 when any of it could not be stored, the commit included (then nothing is kept and
// nobody is told). Sends no notice to the addressee.
int64_t StoreMessage(int64_t areaId, int64_t fromUser, const std::string& fromName,
                     const std::string& toName, const std::string& subject, const std::string& body,
                     int64_t replyTo);
// Puts the post in heldposts with the reason; the held row's id, 0 when the insert failed.
int64_t HoldPost(int64_t areaId, int64_t fromUser, const std::string& fromName,
                 const std::string& toName, const std::string& subject, const std::string& body,
                 int64_t replyTo, const std::string& reason);
// One alert per follower who may read the area, for the first reason of user, thread, area;
// never to the writer. Logged-in followers get a live notice once the rows are committed. The
// first few are written at once, the rest queued with the message (follower_alerts.h) and
// written in later steps. False when an alert row or the queue row could not be stored.
bool AlertFollowers(int64_t messageId);
// Tells every node logged in with the to name (any case) that a message was written to them;
// nothing for an empty to name or "All".
void NotifyAddressee(int64_t areaId, const std::string& fromName, const std::string& toName);
