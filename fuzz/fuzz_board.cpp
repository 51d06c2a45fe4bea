// The fuzz targets' board (see fuzz_board.h).
#include "fuzz_board.h"

#include <algorithm>
#include <cstdio>

#include "core/crc32.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node_io.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "terminal/charset.h"
#include "wiring/node_step.h"
#include "wiring/screen_table.h"
#include "wiring/wiring.h"

namespace {
// Milliseconds on the pinned clock. StepNode moves it on and no input resets it, so time never
// runs backwards within a run.
int64_t Tick = 1000000;

// Reports the whole count as sent, so no output is left over for a retry.
int64_t TakeAll(Connection, const uint8_t*, size_t count) {
    return static_cast<int64_t>(count);
}
void NoClose(Connection) {}
void NoLog(std::string_view) {}
}  // namespace

// The static pointer's initialiser runs once, so later calls only return the same board. Database
// rows and settings therefore carry over from one input to the next unless a target clears them.
FuzzBoard& Board() {
    static FuzzBoard* board = [] {
        // Kept for the whole run: the folder goes with the process's temporary files.
        static TempFolder folder;
        auto* b = new FuzzBoard;
        b->dir = folder.path + "/";
        ConsoleEcho = false;
        ResetLogForTests();
        ResetBoardSettings();
        BoardSettings.data_dir = b->dir;
        BoardSettings.pages_dir = b->dir + "pages/";
        BoardSettings.files_dir = b->dir + "files/";
        BuildCp437Map();
        BuildCrc32Table();
        InstallWiring();
        InitNodeTable();
        FillHelpTopics();
        SendToConnection = TakeAll;
        CloseConnectionHook = NoClose;
        NodeLogHook = NoLog;
        SetTestTickMs(Tick);
        SetTestNowSeconds(1767225600);  // 2026-01-01: the same clock for every run
        if (!OpenDatabaseAt(b->dir + "orvik.db")) {
            std::fprintf(stderr, "fuzz: can't open the database in %s\n", b->dir.c_str());
            std::abort();
        }
        ExecSql(
            "INSERT INTO users(handle, pass, level, created, lastcall) "
            "VALUES('Fuzzer', 'x', 50, 1767225600, 1767225600)",
            {});
        // Read straight after the insert, before another insert can change the last id.
        b->member = LastInsertId();
        return b;
    }();
    return *board;
}

// Emptying the table first drops the nodes of earlier inputs. Without a node no target could go
// on, so that ends the run.
Node& FreshNode(int64_t connKind, const std::string& iface) {
    Board();
    InitNodeTable();
    Node* node = AllocateNode(connKind, 100, "127.0.0.1", iface);
    if (!node) std::abort();
    return *node;
}

// The one-argument call inside is the server's own step, not recursion. A step may end the
// session, so inUse is checked before each one. Three steps move the clock on by 6000 ms.
void StepNode(Node& node, int steps) {
    for (int i = 0; i < steps && node.inUse; ++i) {
        Tick += 2000;
        SetTestTickMs(Tick);
        StepNode(node);
        // Drops the output already drawn, so it can't pile up over many steps.
        node.outLen = node.outSent = 0;
    }
}

// With 600 bytes and a slice of 256 the reader gets 256, 256 and 88 bytes. The slice must be above
// zero, or the loop wouldn't advance. Empty input still gets the closing steps.
void FeedNodeInSlices(Node& node, const uint8_t* data, size_t size, size_t slice,
                      void (*reader)(Node&, const uint8_t*, size_t)) {
    for (size_t at = 0; at < size && node.inUse; at += slice) {
        reader(node, data + at, std::min(slice, size - at));
        StepNode(node, 1);
    }
    StepNode(node, 3);
}

void FuzzFidoNode(const std::string& inbound) {
    Board();
    FidoSettings.on = true;
    FidoSettings.own = {21, 1, 100, 0};
    FidoSettings.address = "21:1/100";
    if (inbound.empty()) return;
    FidoSettings.inbound = inbound;
    MakeFolders(inbound);
}

// Appends without looking for an existing link, so call it from a target's one-time setup.
void AddFuzzLink(int node, const std::string& outboundFolder, const std::string& password) {
    FidoLink link;
    link.address = {21, 1, node, 0};
    link.addressText = "21:1/" + std::to_string(node);
    link.password = password;
    link.outboundFolder = outboundFolder;
    FidoLinks.push_back(link);
}

// Mode "wb" cuts off what an earlier, longer input left behind. Empty input gives an empty file.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = Board().dir + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
