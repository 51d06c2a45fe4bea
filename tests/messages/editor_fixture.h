// A node on a fresh message base for the editor tests: a temp database, a logged-in writer
// ("Ann", level 50) on node 1 with a plain terminal, an area "General", and helpers to read
// what the node was sent with the terminal's control sequences taken out.
#pragma once
#include <string>

#include "message_fixture.h"
#include "support/node_harness.h"

class EditorTest : public MessageBaseTest {
  protected:
    NodeHarness h;  // built before SetUp, which then sets the data folder
    Node* node = nullptr;
    int64_t area = 0, writer = 0;

    void SetUp() override {
        MessageBaseTest::SetUp();
        area = AddArea("General");
        writer = AddUser("Ann", 50);
        node = &h.Open();
        node->userId = writer;
        node->handle = "Ann";
        node->level = 50;
        node->ansi = 0;
        node->vars["area"] = std::to_string(area);
        node->vars["replyto"] = "0";
        node->vars["postTo"] = "All";
        node->vars["postSubject"] = "Hello";
    }
    // Everything the node has produced since the last call, escape sequences removed.
    std::string Take() {
        std::string raw = NodeHarness::Pending(*node);
        node->outLen = node->outSent = 0;
        return Plain(raw);
    }
    static std::string Plain(const std::string& raw) {
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
                continue;
            }
            out += raw[i];
        }
        return out;
    }
    // Lines typed into the line editor, one after another.
    void Type(std::initializer_list<std::string> lines) {
        for (const auto& line : lines) h.Input(*node, line);
    }
};
