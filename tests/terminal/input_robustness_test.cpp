// Hostile input: a few thousand deterministic pseudo-random byte strings through the telnet and
// rlogin parsers and the key decoder, on nodes in many decoder states (fresh, part-way through
// a subnegotiation or window-size message, mid-UTF-8, mid-escape, line prompts, every family
// and charset). Under the sanitizers this catches any out-of-bounds access or overflow; the
// checks below hold the decoders' own limits.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "input_fixture.h"
#include "terminal/input.h"
#include "terminal/telnet.h"

namespace {

// Bytes the parsers treat specially, drawn more often than chance would.
constexpr uint8_t kInteresting[] = {
    255,  254,  253,  252,  251,  250,  240,  241,  0,    1,   24,  31, 's', 27,  '[', 'O',
    '~',  ';',  '?',  'R',  'c',  't',  '6',  '1',  13,   10,  127, 8,  20,  155, 21,  24,
    0xC3, 0xA9, 0xE2, 0xF0, 0xF4, 0x90, 0x80, 0xBF, 0xF8, 136, 139, 96, 145, 126};

class InputRobustness : public InputFixture {
  protected:
    std::mt19937 rng{20240611u};  // fixed: every run feeds the same strings

    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

    std::string RandomBytes() {
        std::string s(Below(97), '\0');
        for (char& c : s)
            c = static_cast<char>(Below(2) ? kInteresting[Below(sizeof kInteresting)] : Below(256));
        return s;
    }

    // A node in one of many decoder states; parseState and subLen are set without the bytes
    // that would lead there, as a corrupted or half-initialised node would hold them.
    void RandomState() {
        node = Node{};
        node.inUse = 1;
        node.number = 3;
        node.state = kTestState;
        static const int64_t kinds[] = {kConnTelnet, kConnRaw,     kConnViewdata, kConnWebTerminal,
                                        kConnSerial, kConnMinitel, kConnSsh,      kConnRlogin};
        node.connKind = kinds[Below(8)];
        node.family = Below(5);
        node.charset = Below(3);
        node.step = Below(5);  // 4 is no step at all
        node.lineMax = Below(12);
        node.parseState = Below(6);  // 5 is no state of either parser
        if (Below(2)) node.subBuf.assign(Below(2) ? 256 : Below(16), '\0');
        node.subLen = Below(4) ? Below(256) : 0;
        if (Below(4) == 0) node.vars["termPick"] = "1";
        if (Below(2)) node.vars["rlDone"] = "1";
        if (Below(4) == 0) node.vars["rlN"] = std::to_string(Below(5));
        if (Below(4) == 0) node.vars["rlCur"] = std::string(Below(80), 'x');
        if (Below(4) == 0) node.vars["naws"] = "1";
        switch (Below(4)) {
            case 0:
                node.escSeq = U"\x1b";
                break;
            case 1:
                node.escSeq = U"\x1b[";
                break;
            case 2:
                node.escSeq = U"\x1b[123;45";
                break;
            default:
                break;
        }
        node.escStartMs = TickMs() - Below(2000);
        // A UTF-8 character under way, its lead byte's bits consistent with the count.
        node.utf8Pending = Below(4);
        node.utf8Code = node.utf8Pending ? Below(1u << (6 - node.utf8Pending)) : 0;
    }

    void CheckLimits() {
        EXPECT_LE(node.escSeq.size(), kEscapeMax);
        EXPECT_GE(node.utf8Pending, 0);
        EXPECT_LE(node.utf8Pending, 3);
        EXPECT_GE(node.subLen, 0);
        EXPECT_LT(node.subLen, kSubBufSize);
        EXPECT_LE(Utf8Length(Var(node, "rlCur")), 80u);  // never grows past 64 once reading
        EXPECT_LE(static_cast<int64_t>(node.line.size()), node.lineMax);
        EXPECT_LE(node.outLen, static_cast<int64_t>(node.outBuf.size()));
    }
};

TEST_F(InputRobustness, RandomBytesInEveryDecoderState) {
    int64_t tick = 100000;
    for (int round = 0; round < 3000; ++round) {
        RandomState();
        std::string bytes = RandomBytes();
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        size_t done = 0;
        // Split into reads of random sizes, with the node step's escape timer in between.
        while (done < bytes.size()) {
            size_t n = 1 + Below(static_cast<uint32_t>(bytes.size() - done));
            switch (round % 3) {
                case 0:
                    ParseTelnetBytes(node, p + done, n);
                    break;
                case 1:
                    ReadRloginBytes(node, p + done, n);
                    break;
                default:
                    for (size_t i = 0; i < n; ++i) DecodeInputByte(node, p[done + i]);
                    break;
            }
            done += n;
            tick += Below(400);
            SetTestTickMs(tick);
            if (!node.escSeq.empty()) DeliverLoneEscape(node);
        }
        CheckLimits();
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
        CapturedInput().clear();
    }
}

}  // namespace
