// Serial ports for the serial lines: open a device by name (raw 8N1, RTS/CTS, the line's
// baud, DTR on), read and write without ever waiting, the driver's output queue, the carrier
// (DCD) and DTR. Every operation goes through the SerialPortOps table so that tests can put a
// fake port in its place; the table starts on the Linux termios implementation.
// A handle is >= 0 while open; operations on a closed or bad handle fail rather than crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SerialPortOps {
    // A handle >= 0, or -1 when the device can't be opened or won't take the baud.
    int (*open)(const std::string& name, int64_t baud);
    void (*close)(int handle);
    // Bytes read (at most count), 0 when nothing waits, -1 when the device failed or hung up.
    int64_t (*read)(int handle, uint8_t* bytes, size_t count);
    // Bytes the driver took now (0 when its queue is full), -1 on an error.
    int64_t (*write)(int handle, const uint8_t* bytes, size_t count);
    // Bytes still waiting in the driver's output queue; 0 when that can't be asked.
    int64_t (*outputQueued)(int handle);
    // The carrier-detect line; true where it can't be read (a pseudo-terminal, a bare cable).
    bool (*carrier)(int handle);
    void (*setDtr)(int handle, bool on);
    // A descriptor the main loop can wait on for input, or -1 when there is none.
    int (*pollFd)(int handle);
};

extern SerialPortOps SerialPort;
// The Linux implementation back in the table (tests).
void ResetSerialPortOps();
