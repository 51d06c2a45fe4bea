// Serial lines and modems against a fake port behind the serial layer and a pinned clock:
// opening and retrying, modem result lines, calls on direct and modem lines, the carrier, the
// timed modem hang-up, output limits and a port that fails under the board.
#include "terminal/serial.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/serial_port.h"
#include "support/node_harness.h"
#include "terminal/intake.h"
#include "terminal/output.h"
#include "terminal/serial_io.h"
#include "wiring/node_step.h"
#include "wiring/screen_table.h"

namespace {

struct FakeDevice {
    bool present = true;    // false: open fails
    std::string input;      // sent by the other end, not read yet
    std::string written;    // everything the board wrote
    int64_t queued = 0;     // what the driver reports as still to send
    int64_t perWrite = -1;  // bytes taken per write; -1 all
    bool carrier = true;
    bool failRead = false;
    std::vector<std::pair<int64_t, std::string>> events;  // tick and what happened
};

std::map<std::string, FakeDevice> Devices;
std::vector<std::string> Handles;  // handle -> device name
std::vector<std::string> OpenAttempts;
int64_t* Tick = nullptr;

FakeDevice* DeviceOf(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= Handles.size()) return nullptr;
    auto it = Devices.find(Handles[static_cast<size_t>(handle)]);
    return it == Devices.end() ? nullptr : &it->second;
}

int FakeOpen(const std::string& name, int64_t) {
    OpenAttempts.push_back(name);
    auto it = Devices.find(name);
    if (it == Devices.end() || !it->second.present) return -1;
    Handles.push_back(name);
    return static_cast<int>(Handles.size() - 1);
}
void FakeClose(int) {}
int64_t FakeRead(int handle, uint8_t* bytes, size_t count) {
    FakeDevice* d = DeviceOf(handle);
    if (!d || d->failRead) return -1;
    const size_t n = std::min(count, d->input.size());
    d->input.copy(reinterpret_cast<char*>(bytes), n);
    d->input.erase(0, n);
    return static_cast<int64_t>(n);
}
int64_t FakeWrite(int handle, const uint8_t* bytes, size_t count) {
    FakeDevice* d = DeviceOf(handle);
    if (!d) return -1;
    size_t n = d->perWrite < 0 ? count : std::min(count, static_cast<size_t>(d->perWrite));
    std::string text(reinterpret_cast<const char*>(bytes), n);
    d->written += text;
    d->events.emplace_back(*Tick, text);
    return static_cast<int64_t>(n);
}
int64_t FakeQueued(int handle) {
    FakeDevice* d = DeviceOf(handle);
    return d ? d->queued : 0;
}
bool FakeCarrier(int handle) {
    FakeDevice* d = DeviceOf(handle);
    return !d || d->carrier;
}
void FakeDtr(int handle, bool on) {
    if (FakeDevice* d = DeviceOf(handle)) d->events.emplace_back(*Tick, on ? "DTR on" : "DTR off");
}
int FakePollFd(int handle) {
    return 1000 + handle;
}

class SerialTest : public ::testing::Test {
  protected:
    NodeHarness h;

    void SetUp() override {
        Devices.clear();
        Handles.clear();
        OpenAttempts.clear();
        Tick = &h.tick;
        SerialPort = {FakeOpen,   FakeClose,   FakeRead, FakeWrite,
                      FakeQueued, FakeCarrier, FakeDtr,  FakePollFd};
        ResetSerialPorts();
    }
    void TearDown() override {
        ResetSerialPorts();
        ResetSerialPortOps();
        TransferBytesHook = nullptr;
    }

    // One line on a fake device of the same name.
    FakeDevice& AddLine(const std::string& port, bool modem, const std::string& mode = "ansi") {
        SerialLine line;
        line.port = port;
        line.modem = modem ? 1 : 0;
        line.mode = mode;
        SerialLines.push_back(line);
        return Devices[port];
    }
    // A modem line open, its init sent and answered, ready for a call.
    FakeDevice& ReadyModem(const std::string& port = "/dev/ttyS0") {
        FakeDevice& d = AddLine(port, true);
        ServiceSerialPorts();
        d.input = "\r\nOK\r\n";
        ServiceSerialPorts();
        d.written.clear();
        d.events.clear();
        return d;
    }
    // A call on the ready modem; its node.
    Node& Connected(FakeDevice& d) {
        d.input = "RING\r\nCONNECT 2400/ARQ\r\n";
        ServiceSerialPorts();
        EXPECT_NE(SerialSlots[0].callerNode, 0);
        d.written.clear();
        d.events.clear();
        return Nodes[SerialSlots[0].callerNode];
    }
    // Ends the node's call the way the node step does once its output is gone.
    void EndCall(Node& node) {
        node.outLen = node.outSent = 0;
        HangUp(node);
        h.Step(node);
        ASSERT_FALSE(node.inUse);
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& line : h.logs) n += line == text ? 1 : 0;
        return n;
    }
};

TEST_F(SerialTest, OpensEachLineOnceAndTriesAFailedOneAgainThirtySecondsLater) {
    FakeDevice& modem = AddLine("/dev/ttyS0", true);
    SerialLines.back().baud = 2400;
    FakeDevice& missing = AddLine("/dev/ttyUSB9", false, "viewdata");
    missing.present = false;
    ServiceSerialPorts();
    EXPECT_TRUE(h.Logged("serial: /dev/ttyS0 open at 2400 baud, ansi, with a modem"));
    EXPECT_TRUE(h.Logged("serial: can't open /dev/ttyUSB9 (will try again)"));
    EXPECT_EQ(modem.written, "ATZ\r");  // the init, once
    EXPECT_EQ(SerialNextDueMs(), h.tick + 30000);

    missing.present = true;
    h.Advance(29999);
    ServiceSerialPorts();
    EXPECT_EQ(OpenAttempts, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyUSB9"}));
    EXPECT_EQ(modem.written, "ATZ\r");
    h.Advance(1);
    ServiceSerialPorts();
    EXPECT_EQ(OpenAttempts.size(), 3u);
    EXPECT_TRUE(h.Logged("serial: /dev/ttyUSB9 open at 9600 baud, viewdata"));
}

TEST_F(SerialTest, OnlyTheFirstSeventeenLinesAreServed) {
    for (int i = 1; i <= 18; ++i) AddLine("/dev/ttyS" + std::to_string(i), false);
    ServiceSerialPorts();
    ASSERT_EQ(OpenAttempts.size(), 17u);
    EXPECT_EQ(OpenAttempts.back(), "/dev/ttyS17");
}

TEST_F(SerialTest, ModemResultLines) {
    struct Case {
        std::string from;      // what the modem says, after its OK to the init
        std::string answered;  // what the board writes back
        bool call;
        int64_t baud;
    };
    const Case cases[] = {
        {"RING\r\nRING\r\n", "ATA\rATA\r", false, 0},
        {"  ring \r", "ATA\r", false, 0},
        {"RING\r\nCONNECT 2400/ARQ\r\n", "ATA\r", true, 2400},
        {"CONNECT\r\n", "", true, 0},
        {"connect 1200\r", "", true, 1200},
        {"NO CARRIER\r\nBUSY\r\n\r\n", "", false, 0},
        // Bytes after CONNECT in the same read never reach the modem code or the caller.
        {"CONNECT 9600\r\nRING\r\n", "", true, 9600},
        // A result line keeps its first 80 characters.
        {std::string(80, 'x') + "RING\r", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ResetSerialPorts();
        InitNodeTable();
        SerialLines.clear();
        FakeDevice& d = ReadyModem();
        d.input = c.from;
        ServiceSerialPorts();
        if (c.call) {
            ASSERT_NE(SerialSlots[0].callerNode, 0);
            Node& node = Nodes[SerialSlots[0].callerNode];
            EXPECT_EQ(node.baud, c.baud);
            EXPECT_EQ(node.state, kStateDetect);
            EXPECT_TRUE(node.line.empty());
        }
        // The caller's output waits in its node: the port holds only the modem's commands.
        EXPECT_EQ(d.written, c.answered);
        EXPECT_EQ(SerialSlots[0].callerNode != 0, c.call);
    }
}

TEST_F(SerialTest, ACallOnADirectLineStartsWithItsFirstByteAndThenGetsTheBytes) {
    FakeDevice& d = AddLine("/dev/ttyUSB0", false);
    ServiceSerialPorts();
    EXPECT_EQ(d.written, "");  // no init on a direct line
    d.input = "x";
    ServiceSerialPorts();
    ASSERT_EQ(SerialSlots[0].callerNode, 1);
    Node& node = Nodes[1];
    EXPECT_EQ(node.connKind, kConnSerial);
    EXPECT_EQ(node.iface, "serial");
    EXPECT_EQ(node.address, "/dev/ttyUSB0");
    EXPECT_EQ(Var(node, "serial"), "1");
    EXPECT_EQ(node.serialSlot, 0);
    EXPECT_EQ(node.connection, 0);
    EXPECT_EQ(node.state, kStateDetect);
    EXPECT_EQ(node.baud, 0);
    EXPECT_TRUE(h.Logged("node 1: a call on /dev/ttyUSB0"));
    EXPECT_TRUE(node.line.empty());  // the waking byte is not delivered

    // During a file transfer the raw bytes go to the transfer.
    static std::string taken;
    taken.clear();
    TransferBytesHook = [](Node&, const uint8_t* b, size_t n) {
        taken.append(reinterpret_cast<const char*>(b), n);
        return n;
    };
    node.transferMode = 1;
    d.input = std::string("\x18\x01", 2);
    ServiceSerialPorts();
    EXPECT_EQ(taken, std::string("\x18\x01", 2));

    // A direct line has no carrier to lose and no modem to hang up.
    node.transferMode = 0;
    d.carrier = false;
    ServiceSerialPorts();
    EXPECT_FALSE(node.hangingUp);
    EndCall(node);
    EXPECT_EQ(SerialSlots[0].callerNode, 0);
    EXPECT_EQ(SerialSlots[0].hangUpStep, kHangUpNone);
    for (const auto& event : d.events) EXPECT_NE(event.second, "DTR off");
    d.input = "y";
    ServiceSerialPorts();
    EXPECT_EQ(SerialSlots[0].callerNode, 1);
}

TEST_F(SerialTest, ViewdataAndMinitelLinesStartTheirOwnCallers) {
    struct Case {
        const char* mode;
        int64_t kind;
        const char* shown;  // what the caller's start sends first
        bool hangsUp;
    };
    for (const Case c :
         {Case{"viewdata", kConnViewdata, "Page 100 not available", false},
          Case{"minitel", kConnMinitel, "Page 100 indisponible / not here", false}}) {
        SCOPED_TRACE(c.mode);
        ResetSerialPorts();
        InitNodeTable();
        SerialLines.clear();
        FakeDevice& d = AddLine("/dev/ttyS1", false, c.mode);
        ServiceSerialPorts();
        d.input = "*";
        ServiceSerialPorts();
        Node& node = Nodes[1];
        ASSERT_TRUE(node.inUse);
        EXPECT_EQ(node.connKind, c.kind);
        EXPECT_EQ(Var(node, "serial"), "1");
        EXPECT_NE(node.state, kStateDetect);
        EXPECT_NE(NodeHarness::Pending(node).find(c.shown), std::string::npos);
        EXPECT_EQ(node.hangingUp != 0, c.hangsUp);
        // Its output goes out on the serial line.
        h.Step(node);
        EXPECT_NE(d.written.find(c.shown), std::string::npos);
    }
}

TEST_F(SerialTest, NoFreeNodeGetsAllNodesAreBusyAndTheLineStaysFree) {
    BoardSettings.max_nodes = 1;
    h.Open();
    FakeDevice& d = AddLine("/dev/ttyUSB0", false);
    ServiceSerialPorts();
    d.input = "\r";
    ServiceSerialPorts();
    EXPECT_EQ(d.written, "All nodes are busy.\r\n");
    EXPECT_EQ(SerialSlots[0].callerNode, 0);

    FakeDevice& m = ReadyModem("/dev/ttyS0");
    m.input = "CONNECT 2400\r\n";
    ServiceSerialPorts();
    EXPECT_EQ(m.written, "All nodes are busy.\r\n");  // and no hang-up of the modem
    EXPECT_EQ(SerialSlots[1].callerNode, 0);
    EXPECT_EQ(SerialSlots[1].hangUpStep, kHangUpNone);
}

TEST_F(SerialTest, ACarrierDropHangsTheCallUpOnce) {
    FakeDevice& d = ReadyModem();
    Node& node = Connected(d);
    const int64_t number = node.number;
    PrintLine(node, "output nobody will see");
    d.carrier = false;
    ServiceSerialPorts();
    EXPECT_TRUE(h.Logged("node " + std::to_string(number) + ": carrier lost"));
    EXPECT_TRUE(node.hangingUp);
    EXPECT_EQ(node.outLen, 0);
    EXPECT_EQ(node.outSent, 0);
    // Still down on the next pass: nothing more happens.
    ServiceSerialPorts();
    EXPECT_EQ(Count("node " + std::to_string(number) + ": carrier lost"), 1);
    EXPECT_EQ(d.written, "");
}

TEST_F(SerialTest, AModemHangUpIsATimedSequenceThatTakesNoCallUntilItEnds) {
    FakeDevice& d = ReadyModem();
    Node& node = Connected(d);
    const int64_t start = h.tick;
    EndCall(node);
    EXPECT_EQ(SerialSlots[0].callerNode, 0);
    // Passes every 10 ms; a RING half-way is not answered.
    for (int64_t t = 0; t <= 3000; t += 10) {
        h.SetTick(start + t);
        if (t == 1000) d.input = "RING\r\n";
        if (t == 2000) d.input = "RING\r\n";
        ServiceSerialPorts();
        if (SerialSlots[0].hangUpStep != kHangUpNone) {
            EXPECT_EQ(SerialNextDueMs(), SerialSlots[0].hangUpDueMs);
        }
    }
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {start, "DTR off"},       {start + 300, "DTR on"}, {start + 1400, "+++"},
        {start + 2500, "ATH0\r"}, {start + 2500, "ATZ\r"},
    };
    EXPECT_EQ(d.events, expected);
    EXPECT_EQ(SerialSlots[0].hangUpStep, kHangUpNone);
    // Ready again: the next RING is answered.
    d.input = "RING\r\n";
    ServiceSerialPorts();
    EXPECT_EQ(d.written.substr(d.written.size() - 4), "ATA\r");
}

TEST_F(SerialTest, APortThatFailsMidCallEndsTheCallAndIsOpenedAgainThirtySecondsLater) {
    FakeDevice& d = ReadyModem();
    Node& node = Connected(d);
    PrintLine(node, "never sent");
    d.failRead = true;
    ServiceSerialPorts();
    EXPECT_TRUE(h.Logged("serial: /dev/ttyS0 stopped working (will try again)"));
    EXPECT_FALSE(SerialSlots[0].open);
    EXPECT_TRUE(node.hangingUp);
    EXPECT_EQ(node.outLen, 0);
    h.Step(node);
    EXPECT_FALSE(node.inUse);  // closed at once: nothing is left to send

    d.failRead = false;
    d.present = false;
    h.Advance(29999);
    ServiceSerialPorts();
    EXPECT_EQ(OpenAttempts.size(), 1u);
    h.Advance(1);
    ServiceSerialPorts();
    EXPECT_TRUE(h.Logged("serial: can't open /dev/ttyS0 (will try again)"));
    d.present = true;
    h.Advance(30000);
    ServiceSerialPorts();
    EXPECT_TRUE(SerialSlots[0].open);
    EXPECT_EQ(Count("serial: /dev/ttyS0 open at 9600 baud, ansi, with a modem"), 2);
    EXPECT_EQ(d.written.substr(d.written.size() - 4), "ATZ\r");
}

TEST_F(SerialTest, OutputGoesOutAtMost256BytesAPassWhileTheDriverHoldsLittle) {
    struct Case {
        int64_t queued, perWrite;
        size_t pending;
        size_t written;
    };
    const Case cases[] = {
        {1025, -1, 300, 0}, {1024, -1, 300, 256}, {0, -1, 100, 100},
        {0, 40, 300, 40},   {0, 0, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.queued) + " queued, " + std::to_string(c.perWrite));
        ResetSerialPorts();
        InitNodeTable();
        SerialLines.clear();
        FakeDevice& d = AddLine("/dev/ttyUSB0", false);
        ServiceSerialPorts();
        d.input = "x";
        ServiceSerialPorts();
        Node& node = Nodes[1];
        node.outLen = node.outSent = 0;
        const std::string text(c.pending, 'a');
        PrintLine(node, text);
        node.outLen = static_cast<int64_t>(c.pending);  // just the letters
        node.baud = 300;  // a modem's speed never paces the serial line
        d.written.clear();
        d.queued = c.queued;
        d.perWrite = c.perWrite;
        FlushSerialOutput(node);
        EXPECT_EQ(d.written.size(), c.written);
        EXPECT_EQ(node.outSent, c.written == c.pending ? 0 : static_cast<int64_t>(c.written));
        EXPECT_EQ(node.outLen, c.written == c.pending ? 0 : static_cast<int64_t>(c.pending));
    }
}

}  // namespace
