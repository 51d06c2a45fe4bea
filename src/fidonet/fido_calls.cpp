// Starting a call to a link on its own thread and counting what waits in its outbound folder.
#include "fidonet/fido_calls.h"

#include "core/text.h"
#include "fidonet/binkp.h"
#include "platform/clock.h"
#include "platform/files.h"

void StartBinkpCall(FidoLink& link) {
    if (link.host.empty()) return;
    if (link.callThread && !link.callThread->done.load(std::memory_order_acquire)) return;
    link.callThread.reset();
    link.lastCallStart = TickMs();
    link.lastCallFailed = false;
    auto call = std::make_shared<FidoCallThread>();
    FidoCallThread* flag = call.get();
    // The record stays put while the thread runs: links never move, crash destinations only
    // leave their list once the thread has ended.
    call->thread = std::thread([&link, flag] {
        flag->succeeded = RunBinkpCall(link);
        flag->done.store(true, std::memory_order_release);
    });
    link.callThread = std::move(call);
}

int64_t CountOutboundFiles(const FidoLink& link) {
    if (link.outboundFolder.empty() || !IsFolder(link.outboundFolder)) return 0;
    int64_t count = 0;
    for (const std::string& name : ListFolder(link.outboundFolder, "*")) {
        const FileFacts facts = StatFile(link.outboundFolder + name);
        if (!facts.exists || facts.folder) continue;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0 && LowerAscii(name.substr(dot + 1)) == "tmp")
            continue;
        ++count;
    }
    return count;
}
