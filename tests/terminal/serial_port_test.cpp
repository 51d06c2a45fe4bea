// The Linux serial layer on a pseudo-terminal: the open settings, reads and writes that never
// wait, the carrier of a line without one, and a device that goes away.
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

struct Pty {
    int master = -1, slave = -1;
    std::string name;
    Pty() {
        char path[256] = {};
        if (openpty(&master, &slave, path, nullptr, nullptr) == 0) name = path;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
};

}  // namespace

TEST(SerialPortLinux, OpensRaw8N1AtTheBaudAndRefusesARateItCannotSet) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    EXPECT_EQ(SerialPort.open(pty.name, 12345), -1);
    EXPECT_EQ(SerialPort.open("/dev/no-such-port", 9600), -1);
    const int port = SerialPort.open(pty.name, 2400);
    ASSERT_GE(port, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(port, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B2400);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(SerialPort.pollFd(port), port);
    SerialPort.close(port);
}

TEST(SerialPortLinux, ReadsAndWritesWithoutWaitingUntilTheDeviceGoesAway) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    const int port = SerialPort.open(pty.name, 9600);
    ASSERT_GE(port, 0);
    uint8_t buffer[64];
    EXPECT_EQ(SerialPort.read(port, buffer, sizeof buffer), 0);  // nothing yet: no wait
    ASSERT_EQ(write(pty.master, "AT\r", 3), 3);
    EXPECT_EQ(SerialPort.read(port, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "AT\r");
    EXPECT_EQ(SerialPort.write(port, reinterpret_cast<const uint8_t*>("OK\r\n"), 4), 4);
    char echo[8] = {};
    EXPECT_EQ(read(pty.master, echo, sizeof echo), 4);
    EXPECT_TRUE(SerialPort.carrier(port));  // a pseudo-terminal has no carrier line to read
    SerialPort.setDtr(port, false);         // nor a DTR: no failure either
    EXPECT_GE(SerialPort.outputQueued(port), 0);

    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(SerialPort.read(port, buffer, sizeof buffer), -1);
    SerialPort.close(port);
}
