// A scripted peer for the transfer engines: a caller on a raw connection with file area
// "General" in a fresh files_dir, bytes fed straight to the engine and everything it sends
// kept per node for the closing messages.
#pragma once
#include <map>
#include <string>

#include "core/settings.h"
#include "files/transfers.h"
#include "messages/reader_fixture.h"
#include "platform/files.h"
#include "support/temp_folder.h"

class TransferTest : public ReaderTest {
  protected:
    using Bytes = std::string;
    TempFolder files;
    int64_t user = 0;
    // Everything each node was sent, for the closing messages.
    std::map<int64_t, Bytes> seen;

    void SetUp() override {
        ReaderTest::SetUp();
        BoardSettings.files_dir = files.path + "/";
        ASSERT_TRUE(MakeFolders(files.path + "/General"));
        user = AddUser("Ann", 50);
    }
    void TearDown() override {
        BoardSettings = BoardSettingsData();
        ReaderTest::TearDown();
    }
    std::string Path(const std::string& name) { return files.path + "/General/" + name; }
    Node& Peer() {
        Node& n = harness.Open(kConnRaw);
        n.userId = user;
        n.level = 50;
        n.handle = "Ann";
        n.vars["farea"] = "General";
        return n;
    }
    // What the engine sent since the last call.
    Bytes Out(Node& n) {
        Bytes out = NodeHarness::Pending(n);
        n.outLen = n.outSent = 0;
        seen[n.number] += out;
        return out;
    }
    Bytes Feed(Node& n, const Bytes& bytes) {
        // A run at a time, as the intake hands received bytes over.
        TransferBytes(n, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return Out(n);
    }
    void At(Node& n, int64_t ms) {
        harness.SetTick(ms);
        CheckTransferProgress(n);
    }
    std::string Text(Node& n) {
        Out(n);
        return seen[n.number];
    }
};
