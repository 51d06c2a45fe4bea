// The Linux serial layer behind SerialPortOps: termios raw mode, TIOCM* for the modem lines,
// TIOCOUTQ for the output queue. The descriptor is non-blocking and VMIN is 1, so a read with
// nothing waiting gives EAGAIN and a read of 0 bytes means the device hung up.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool SpeedOf(int64_t baud, speed_t& speed) {
    struct Rate {
        int64_t baud;
        speed_t speed;
    };
    static const Rate kRates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
        {500000, B500000}, {576000, B576000}, {921600, B921600}, {1000000, B1000000},
    };
    for (const Rate& r : kRates)
        if (r.baud == baud) {
            speed = r.speed;
            return true;
        }
    return false;
}

int OpenPort(const std::string& name, int64_t baud) {
    speed_t speed{};
    if (name.empty() || !SpeedOf(baud, speed)) return -1;
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return -1;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL);
    // CLOCAL: the carrier is watched by the board itself, so its drop never hangs the tty up.
    tio.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    termios check{};
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0 || tcgetattr(fd, &check) != 0 ||
        cfgetospeed(&check) != speed) {
        ::close(fd);
        return -1;
    }
    int dtr = TIOCM_DTR;
    ioctl(fd, TIOCMBIS, &dtr);  // a pseudo-terminal has no DTR; that is no failure
    return fd;
}

void ClosePort(int handle) {
    if (handle >= 0) ::close(handle);
}

int64_t ReadPort(int handle, uint8_t* bytes, size_t count) {
    if (handle < 0) return -1;
    ssize_t got = ::read(handle, bytes, count);
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

int64_t WritePort(int handle, const uint8_t* bytes, size_t count) {
    if (handle < 0) return -1;
    ssize_t put = ::write(handle, bytes, count);
    if (put >= 0) return put;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

int64_t OutputQueued(int handle) {
    int queued = 0;
    if (handle < 0 || ioctl(handle, TIOCOUTQ, &queued) != 0) return 0;
    return queued;
}

bool Carrier(int handle) {
    int lines = 0;
    if (handle < 0 || ioctl(handle, TIOCMGET, &lines) != 0) return true;
    return (lines & TIOCM_CAR) != 0;
}

void SetDtr(int handle, bool on) {
    int dtr = TIOCM_DTR;
    if (handle >= 0) ioctl(handle, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

int PollFd(int handle) {
    return handle;
}

constexpr SerialPortOps kLinuxPort = {OpenPort,     ClosePort, ReadPort, WritePort,
                                      OutputQueued, Carrier,   SetDtr,   PollFd};

}  // namespace

SerialPortOps SerialPort = kLinuxPort;

void ResetSerialPortOps() {
    SerialPort = kLinuxPort;
}
