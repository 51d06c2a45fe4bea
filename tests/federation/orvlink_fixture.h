// A fixture for the board-link tests: a database and folders in a temp folder, a node harness
// with a pinned tick, an ini with [orvlink] read by LoadBoardLinkConfig, and every line the
// links send caught with its slot. Link slots get connection ids the socket layer doesn't
// know, so nothing reaches a socket.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

inline std::vector<std::pair<int, std::string>> SentLinkLines;

inline void CatchLinkLine(int slot, const std::string& line) {
    SentLinkLines.push_back({slot, line});
}

class OrvlinkTest : public ::testing::Test {
  protected:
    NodeHarness harness;
    TempDb temp;
    const std::filesystem::path dir = temp.dir;
    const std::string kSecret = "a-shared-secret-1";

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetTestTickMs(harness.tick);
        BoardSettings.files_dir = (dir / "files").string() + "/";
        SentLinkLines.clear();
        LinkLineSentHook = CatchLinkLine;
        Configure("[orvlink]\nsecret = " + kSecret + "\nname = Home\nport = 2626\n");
    }
    void TearDown() override {
        ResetBoardLinks();
        LinkLineSentHook = nullptr;
    }
    // Writes the ini text and reads it.
    void Configure(const std::string& ini) {
        const std::string path = (dir / "orvik.ini").string();
        ASSERT_TRUE(WriteWholeFile(path, ini));
        BoardSettings.iniPath = path;
        LoadBoardLinkConfig();
    }
    // Slot s holding a link that passed the handshake with the peer.
    void Linked(int s, const std::string& peer) {
        BoardLinkSlot& slot = BoardLinkSlots[s];
        slot.connection = 900000 + s;
        slot.state = kLinkLinked;
        slot.authenticated = 1;
        slot.peerName = peer;
        slot.lastReceivedMs = slot.lastSentMs = TickMs();
    }
    // Slot s just connected, its hello sent.
    void Connected(int s) {
        BoardLinkSlot& slot = BoardLinkSlots[s];
        slot.connection = 900000 + s;
        slot.lastReceivedMs = TickMs();
        SendLinkHello(s);
    }
    void Feed(int s, const std::string& bytes) {
        FeedLinkBytes(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::vector<std::string> LinesTo(int s) const {
        std::vector<std::string> out;
        for (const auto& [slot, line] : SentLinkLines)
            if (slot == s) out.push_back(line);
        return out;
    }
    // The SHA-256 digest of the text in lower-case hex, worked out here.
    static std::string HexOfSha(const std::string& text) {
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : Sha256(text)) {
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
        return out;
    }
    static int CountLogged(const std::string& text) {
        const auto lines = CaughtLog::Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }
    static bool Logged(const std::string& text) {
        const auto lines = CaughtLog::Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    void Advance(int64_t ms) {
        harness.Advance(ms);
        SetTestTickMs(harness.tick);
    }
};
