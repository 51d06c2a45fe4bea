// The scheduler's actions that call the subsystems: FidoNet's scan and calls, a notice to every
// caller, logging callers off, the feeds, the pages, the inserter, the badges and the league.
#include "wiring/schedule_actions.h"

#include <string>

#include "accounts/badges.h"
#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "core/database.h"
#include "core/node.h"
#include "core/scheduler.h"
#include "core/text.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_settings.h"
#include "games/league/league.h"
#include "messages/notices.h"
#include "teletext/page_store.h"

namespace {
// Goes through the slots from 1 to LastNodeNumber and counts the calls it ends. The count is of
// hang-ups asked for: StepNode closes a call later, when its output has gone or hangUpAtMs has
// passed.
std::string LogoffAction(const ScheduleEvent& e) {
    int64_t count = 0;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        Node& node = Nodes[n];
        // A call already hanging up is passed over, so it gets no second notice and isn't counted.
        // Callers at kLevelSysop or above stay on.
        if (!node.inUse || node.hangingUp || node.level >= kLevelSysop) continue;
        NotifyNode(node, "|12** " + e.text + " **");
        HangUp(node);
        ++count;
    }
    return std::to_string(count) + " logged off";
}

// The scan runs before the calls, so mail it puts out is there when they start. Links without a
// host are left out, and the count is of calls started, not of calls that got through.
std::string FidoAction(const ScheduleEvent&) {
    if (!FidoSettings.on) return "FidoNet isn't on";
    ScanOutFidoMail();
    int64_t called = 0;
    for (FidoLink& link : FidoLinks) {
        if (link.host.empty()) continue;
        StartBinkpCall(link);
        ++called;
    }
    return "scanned, " + CountedText(called, "link") + " called";
}

std::string FeedsAction(const ScheduleEvent&) {
    int64_t count = 0;
    for (FeedDefinition& feed : FeedSlots) {
        if (!feed.active) continue;
        // Nothing is fetched here: a due tick of 0 has already passed, so the feed no longer waits
        // out its interval.
        feed.nextDueMs = 0;
        ++count;
    }
    return CountedText(count, "feed") + " fetching";
}

std::string BadgesAction(const ScheduleEvent&) {
    int64_t count = 0;
    for (const SqlRow& r : QueryRows("SELECT id FROM users"))
        count += AwardBadges(r.Int(size_t{0}));
    return CountedText(count, "new badge");
}

std::string MessageAction(const ScheduleEvent& e) {
    // EndCall gives the leaving node's number as the second argument; 0 is no caller's slot, as
    // the walks start at 1.
    NotifyAll("|14** " + e.text + " **", 0);
    return "said: " + e.text;
}

std::string PagesAction(const ScheduleEvent&) {
    // Reloading comes first so that the count returned is of the new pages.
    ReloadPages();
    return std::to_string(TeletextPageCount()) + " pages";
}

std::string InserterAction(const ScheduleEvent&) {
    WriteInserterOutput();
    return "made";
}

std::string LeagueAction(const ScheduleEvent&) {
    return PostLeagueScores() ? "scores posted" : "no league ([league] echo)";
}

}  // namespace

void InstallScheduleActions() {
    SetScheduleAction("fido", FidoAction);
    SetScheduleAction("message", MessageAction);
    SetScheduleAction("logoff", LogoffAction);
    SetScheduleAction("feeds", FeedsAction);
    SetScheduleAction("pages", PagesAction);
    SetScheduleAction("inserter", InserterAction);
    SetScheduleAction("league", LeagueAction);
    SetScheduleAction("badges", BadgesAction);
}
