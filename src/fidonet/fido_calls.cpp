// Starting a call to a link and counting what waits in its outbound folder.
#include "fidonet/fido_calls.h"

#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"

void StartBinkpCall(FidoLink& link) {
    if (link.host.empty()) return;
    if (link.callThread && !link.callThread->done.load(std::memory_order_acquire)) return;
    link.callThread.reset();
    link.lastCallStart = TickMs();
    // No BinkP mailer yet: the call is noted and nothing is started.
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
