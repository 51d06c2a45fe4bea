// Posting through the word filter and moderation, storing and its side effects.
#include "messages/posting.h"

#include <algorithm>
#include <vector>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/federate_post.h"
#include "messages/message_base.h"
#include "messages/moderation.h"
#include "messages/notices.h"
#include "messages/reader.h"
#include "platform/clock.h"
#include "terminal/written_text.h"

// Takes a post through the word filter and the moderated-area check to one of three ends: stored
// in messages, kept in heldposts, or turned away. PostMessage makes that choice, StoreMessage
// wraps the insert and its side effects in one savepoint, and HoldPost writes the waiting copy. A
// positive result is the new message id, -1 means held, and 0 means nothing was stored. This
// shared word tells a rejection from a failure, so it must be read before the next PostMessage
// clears it.
std::string PostOutcomeWord;

namespace {
// User 0 and an id without a row both count as level 0, so they pass the filter unless the trusted
// level is 0 or lower.
int64_t UserLevel(int64_t userId) {
    if (userId == 0) return 0;
    return QueryInt("SELECT level FROM users WHERE id = :u", {{":u", userId}}, 0);
}

// Declared ahead so that StoreMessage can call it; the body follows further down.
int64_t InsertAndFanOut(int64_t areaId, int64_t fromUser, const std::string& fromName,
                        const std::string& toName, const std::string& subject,
                        const std::string& body, int64_t replyTo);
}  // namespace

PostOutcome PostMessage(int64_t areaId, int64_t fromUser, const std::string& fromName,
                        const std::string& toName, const std::string& subject,
                        const std::string& body, int64_t replyTo) {
    PostOutcomeWord.clear();
    // A trusted poster skips both the word search and the moderated-area hold, and the text is
    // stored as written.
    if (UserLevel(fromUser) >= ModerationSettings.trustedLevel)
        return StoreMessage(areaId, fromUser, fromName, toName, subject, body, replyTo);

    std::string subj = subject, text = body;
    // The space keeps the subject's last word and the body's first from running together, which
    // could hide a word or form a new one.
    const std::string word = FindBannedWord(subject + " " + body);
    if (!word.empty()) {
        if (ModerationSettings.action == "reject") {
            PostOutcomeWord = "rejected";
            LogLine("turned away a message from " + fromName + ": the word " + word);
            return 0;
        }
        if (ModerationSettings.action == "hold") {
            // The original text is held, not a masked one, so the word named in the reason can
            // still be seen in it.
            if (HoldPost(areaId, fromUser, fromName, toName, subject, body, replyTo,
                         "the word \"" + word + "\"") == 0)
                return 0;  // not kept anywhere: a failure, not a post waiting for the sysop
            PostOutcomeWord = "held";
            return -1;
        }
        // Reached for "mask" and for any action not handled above. The post then carries on with
        // the masked copies, so a moderated area holds those.
        subj = MaskBannedWords(subject);
        text = MaskBannedWords(body);
    }
    AreaRow area;
    if (LoadArea(areaId, area) && area.moderated != 0) {
        if (HoldPost(areaId, fromUser, fromName, toName, subj, text, replyTo, "a moderated area") ==
            0)
            return 0;
        PostOutcomeWord = "held";
        return -1;
    }
    return StoreMessage(areaId, fromUser, fromName, toName, subj, text, replyTo);
}

int64_t StoreMessage(int64_t areaId, int64_t fromUser, const std::string& fromName,
                     const std::string& toName, const std::string& subject, const std::string& body,
                     int64_t replyTo) {
    // One unit for the message and every row its side effects write (the post count, the
    // counter, an alert per follower, badges): one commit to disk instead of one per row, and
    // either all of it is stored or none, the commit included. The notices wait for the commit.
    SqlSavepoint unit("store_message");
    if (!unit.Begun()) return 0;
    const int64_t id = InsertAndFanOut(areaId, fromUser, fromName, toName, subject, body, replyTo);
    // The id is passed on only once the commit has succeeded; until then the message could still
    // be undone.
    if (id == 0 || !unit.Commit()) return 0;
    return id;
}

namespace {
int64_t InsertAndFanOut(int64_t areaId, int64_t fromUser, const std::string& fromName,
                        const std::string& toName, const std::string& subject,
                        const std::string& body, int64_t replyTo) {
    if (!ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, "
                 "replyto) VALUES(:a, :u, :f, :t, :s, :b, :p, :r)",
                 {{":a", areaId},
                  {":u", fromUser},
                  {":f", fromName},
                  {":t", toName},
                  {":s", subject},
                  {":b", body},
                  {":p", NowSeconds()},
                  {":r", replyTo}}))
        return 0;
    // Read right after the insert, because the side effects below may insert rows of their own and
    // change the last id.
    const int64_t id = LastInsertId();
    // A failure in any of these returns 0, which makes StoreMessage leave without committing, so
    // the message row goes too.
    if (!AddToUserInt(fromUser, "posts", 1) || !AddToStat("messages", 1) || !AlertFollowers(id))
        return 0;
    FederatePost(id);
    if (fromUser != 0) AwardPostBadges(fromUser);
    return id;
}
}  // namespace

// Returns the id of the held row, or 0 if the insert failed; PostMessage turns success into -1 so
// that a held id isn't taken for a message id.
int64_t HoldPost(int64_t areaId, int64_t fromUser, const std::string& fromName,
                 const std::string& toName, const std::string& subject, const std::string& body,
                 int64_t replyTo, const std::string& reason) {
    if (!ExecSql("INSERT INTO heldposts(area, fromuser, fromname, toname, subject, body, posted, "
                 "replyto, reason) VALUES(:a, :u, :f, :t, :s, :b, :p, :r, :why)",
                 {{":a", areaId},
                  {":u", fromUser},
                  {":f", fromName},
                  {":t", toName},
                  {":s", subject},
                  {":b", body},
                  {":p", NowSeconds()},
                  {":r", replyTo},
                  {":why", reason}}))
        return 0;
    const int64_t id = LastInsertId();
    AreaRow area;
    // An area that can't be loaded only leaves its name blank in the log; the post is already
    // held.
    const std::string areaName = LoadArea(areaId, area) ? area.name : "";
    LogLine("held for approval: " + fromName + " in " + areaName + " (" + reason + ")");
    return id;
}

void NotifyAddressee(int64_t areaId, const std::string& fromName, const std::string& toName) {
    const std::string to = LowerAscii(toName);
    // A post to nobody in particular or to "all", in any case, has no single addressee to tell.
    if (to.empty() || to == "all") return;
    const std::string notice = "|13** " + WrittenText(StripControlChars(fromName)) +
                               " wrote to you in " + StripControlChars(AreaName(areaId)) + " **";
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& node = Nodes[i];
        // The loop doesn't stop at a match, so someone connected on two nodes is told on both.
        if (node.inUse && !node.handle.empty() && LowerAscii(node.handle) == to)
            NotifyNode(node, notice);
    }
}
