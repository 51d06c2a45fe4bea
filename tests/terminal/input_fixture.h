// A node in a test screen state whose input function records every key name and line it
// receives; the screen-table entries it uses are restored afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node.h"
#include "platform/clock.h"

inline std::vector<std::string>& CapturedInput() {
    static std::vector<std::string> seen;
    return seen;
}

class InputFixture : public ::testing::Test {
  protected:
    static constexpr int64_t kTestState = 57;
    Node node;
    ScreenEntry saved[2];

    void SetUp() override {
        saved[0] = ScreenTable[kTestState];
        saved[1] = ScreenTable[11];
        ScreenTable[kTestState] = ScreenEntry{};
        ScreenTable[kTestState].input = [](Node&, const std::string& text) {
            CapturedInput().push_back(text);
        };
        CapturedInput().clear();
        SetTestTickMs(100000);
        node.inUse = 1;
        node.number = 3;
        node.connKind = kConnTelnet;
        node.state = kTestState;
        node.step = kStepKey;
    }
    void TearDown() override {
        ScreenTable[kTestState] = saved[0];
        ScreenTable[11] = saved[1];
        SetTestTickMs(-1);
    }
    // Bytes pushed to the node's output so far.
    std::string Out() const {
        return std::string(node.outBuf.begin(), node.outBuf.begin() + node.outLen);
    }
    void ClearOut() { node.outLen = node.outSent = 0; }
    std::vector<std::string> Take() {
        std::vector<std::string> seen = CapturedInput();
        CapturedInput().clear();
        return seen;
    }
};

using Keys = std::vector<std::string>;
