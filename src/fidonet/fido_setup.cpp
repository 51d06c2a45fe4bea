// FidoNet start-up (settings, folders, echo areas, nodelist, crash destinations) and the
// per-pass service with its timers.
#include "fidonet/fido_setup.h"

#include <algorithm>

#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "fidonet/binkp.h"
#include "fidonet/crash_mail.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_log.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "fidonet/scan_out.h"
#include "fidonet/toss.h"
#include "platform/clock.h"
#include "platform/files.h"

std::atomic<bool> TossPending{false};
std::atomic<bool> FastScanOut{false};

namespace {

int64_t serviceStart = 0;
int64_t lastScanOut = 0;

void BindEchoAreas() {
    for (const auto& [tag, areaName] : EchoAreaMap) {
        int64_t id =
            QueryInt("SELECT id FROM areas WHERE name = :n COLLATE NOCASE", {{":n", areaName}});
        if (id == 0) {
            if (!ExecSql("INSERT INTO areas(name, description, sort) VALUES(:n, 'FidoNet echo ' "
                         "|| :t, (SELECT COALESCE(MAX(sort), 0) + 1 FROM areas))",
                         {{":n", areaName}, {":t", tag}}))
                continue;
            id = LastInsertId();
        }
        const std::string stored =
            QueryText("SELECT echotag FROM areas WHERE id = :id", {{":id", id}});
        if (UpperAscii(stored) == tag) continue;
        // The area's old messages are not news to FidoNet: they never go out.
        SqlSavepoint unit("bindecho");
        if (!unit.Begun()) continue;
        if (ExecSql("UPDATE messages SET exported = 1 WHERE area = " + std::to_string(id)) &&
            ExecSql("UPDATE areas SET echotag = :t WHERE id = :id", {{":t", tag}, {":id", id}}))
            unit.Commit();
    }
}

// Folders named like 21.1.5 under outbound/direct/ are crash mail left from the last run.
void RebuildCrashDestinations() {
    const std::string direct = FidoSettings.outbound + "direct";
    if (!IsFolder(direct)) return;
    for (const std::string& name : ListFolder(direct, "*")) {
        if (!IsFolder(direct + "/" + name)) continue;
        size_t dots = 0;
        for (char c : name) dots += c == '.';
        if (dots != 2) continue;
        const size_t a = name.find('.'), b = name.find('.', a + 1);
        FidoAddress address;
        if (ParseFidoAddress(
                name.substr(0, a) + ":" + name.substr(a + 1, b - a - 1) + "/" + name.substr(b + 1),
                address))
            CrashDestinationFor(address);
    }
}

// A call for waiting mail comes this long after the last one started: the base (5 s for an
// immediate link, a minute otherwise) at first and after one failure, then doubled for each
// further failure in a row, up to the link's poll interval (an hour when it has none), so a
// link that keeps failing isn't called every few seconds for ever.
int64_t MailCallWaitMs(const FidoLink& link, int64_t base) {
    const int64_t cap = std::max(base, link.poll >= 1 ? link.poll * 60000 : int64_t{3600000});
    int64_t wait = base;
    for (int64_t n = 1; n < link.failedInARow && wait < cap; ++n) wait *= 2;
    return std::min(wait, cap);
}

void NoteCallEnded(FidoLink& link, bool succeeded) {
    link.lastCallFailed = !succeeded;
    link.failedInARow = succeeded ? 0 : link.failedInARow + 1;
}

}  // namespace

int64_t FidoServiceStart() {
    return serviceStart;
}

void LogFidoLine(const std::string& text) {
    LogLine("fido: " + text);
}

void ResetFidoService() {
    serviceStart = 0;
    lastScanOut = 0;
    TossPending = false;
    FastScanOut = false;
}

void LoadFidoConfig() {
    ResetCrashDestinations();
    LoadFidoSettings();
    if (!FidoSettings.on) return;
    MakeFolders(BoardSettings.data_dir + "fido");
    if (!FidoSettings.inbound.empty()) MakeFolders(FidoSettings.inbound);
    if (!FidoSettings.outbound.empty()) MakeFolders(FidoSettings.outbound);
    if (!DatabaseIsOpen()) return;
    BindEchoAreas();
    ImportNodelist();
    RebuildCrashDestinations();
    LogFidoLine(FidoSettings.address + " with " + CountedText(int64_t(FidoLinks.size()), "link") +
                ", " + CountedText(int64_t(EchoAreaMap.size()), "echo", "echoes"));
}

void PumpFidoNet() {
    if (!FidoSettings.on) return;
    const int64_t now = TickMs();
    if (serviceStart == 0) {
        serviceStart = now;
        // What was received but not tossed before the last stop is tossed now, not after
        // the next call.
        TossPending = true;
    }
    PumpBinkpSessions();
    for (FidoLink& link : FidoLinks) {
        if (link.callThread) {
            if (!link.callThread->done.load(std::memory_order_acquire)) continue;
            NoteCallEnded(link, link.callThread->succeeded);
            link.callThread.reset();
            TossPending = true;
            continue;
        }
        if (link.host.empty() || now - serviceStart <= 10000) continue;
        const int64_t since = now - link.lastCallStart;
        const bool call = (link.poll >= 1 && since >= link.poll * 60000) ||
                          link.lastCallStart == 0 ||
                          (since >= MailCallWaitMs(link, link.immediate != 0 ? 5000 : 60000) &&
                           CountOutboundFiles(link) > 0);
        if (call) StartBinkpCall(link);
    }
    PumpCrashMail();
    if (TossPending.exchange(false)) TossAfterCalls();
    if (lastScanOut == 0 || now - lastScanOut > 20000 ||
        (FastScanOut && now - lastScanOut > 3000)) {
        lastScanOut = now;
        ScanOutFidoMail();
    }
}
