#pragma once
// The serial port as the total-station drivers use it: wait for bytes, take
// every buffered byte, write a block. The port component implements it; the
// front opens and closes it.

#include <string>

struct SerialConfig {
    std::string device; // path of the port
    int baud = 9600;
    int parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0; // 0 one, 1 one and a half, 2 two
    int dataBits = 8;
};

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // Opens and starts the port; false when it cannot be used (the reader
    // then sees no data and says so).
    virtual bool open(const SerialConfig& cfg) = 0;
    virtual void close() = 0;
    // True when bytes arrived since the last take, within timeoutMs.
    virtual bool waitForData(int timeoutMs) = 0;
    // Appends every buffered byte to `out`; false when the port is not started.
    virtual bool readAvailable(std::string& out) = 0;
    virtual bool write(const std::string& bytes) = 0;
};
