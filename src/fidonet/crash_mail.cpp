// Crash mail calls: each crash destination is called once the service has run 3 s and files
// wait for it, again 15 minutes after a failed call, and given up after a day, its netmail
// then queued again for the uplink. Only this board's own call delivers crash mail.
#include "fidonet/crash_mail.h"

#include <filesystem>

#include "core/database.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_log.h"
#include "fidonet/fido_setup.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr int64_t kRetryMs = 900000;
constexpr int64_t kGiveUpMs = 86400001;
constexpr int64_t kFirstCallAfterMs = 3000;

void DeleteFolderFiles(const std::string& folder) {
    for (const std::string& name : ListFolder(folder, "*")) {
        const FileFacts f = StatFile(folder + name);
        if (f.exists && !f.folder) DeleteFile(folder + name);
    }
}

// Every file gone: the rows are delivered, the empty folder goes.
void Delivered(FidoLink& d) {
    const std::string when = std::to_string(NowSeconds());
    ExecSql("UPDATE netmail_out SET delivered = " + when + " WHERE via = :v AND delivered = 0",
            {{":v", d.addressText}});
    if (ChangedRows() > 0) LogFidoLine("crash mail to " + d.addressText + " delivered");
    std::error_code ec;
    std::filesystem::remove(d.outboundFolder, ec);  // only when empty
}

}  // namespace

void PumpCrashMail() {
    bool fast = !CrashDestinations.empty();
    for (const FidoLink& link : FidoLinks) fast = fast || link.immediate == 1;
    FastScanOut = fast;
    const int64_t now = TickMs();
    for (auto it = CrashDestinations.begin(); it != CrashDestinations.end();) {
        FidoLink& d = *it;
        if (d.callThread) {
            if (!d.callThread->done.load(std::memory_order_acquire)) {
                ++it;
                continue;
            }
            d.callThread.reset();
            TossPending = true;
            if (CountOutboundFiles(d) > 0) {
                ++d.failedCalls;
                d.nextTryTime = now + kRetryMs;
                if (now - d.firstCallTime < kGiveUpMs) {
                    ++it;
                    continue;
                }
                ExecSql(
                    "UPDATE netmail_out SET sent = 0, nocrash = 1, via = '' WHERE via = :v AND "
                    "delivered = 0",
                    {{":v", d.addressText}});
                DeleteFolderFiles(d.outboundFolder);
                LogFidoLine("couldn't reach " + d.addressText + " in a day (" +
                            std::to_string(d.failedCalls) +
                            " calls): its netmail goes through the uplink");
                it = CrashDestinations.erase(it);
                continue;
            }
            Delivered(d);
            it = CrashDestinations.erase(it);
            continue;
        }
        if (d.nextTryTime > now) {
            ++it;
            continue;
        }
        if (CountOutboundFiles(d) == 0) {
            // Nothing waits and no call runs: done, whatever emptied it.
            Delivered(d);
            it = CrashDestinations.erase(it);
            continue;
        }
        if (now - FidoServiceStart() > kFirstCallAfterMs) {
            if (d.firstCallTime == 0) d.firstCallTime = now;
            StartBinkpCall(d);
        }
        ++it;
    }
}
