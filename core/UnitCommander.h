#pragma once
// The narrow view of the control-unit link that the configuration code needs
// (channel upload, configuration commands). The link implements it; tests use a
// recording fake.

#include <cstdint>

class UnitCommander {
public:
    virtual ~UnitCommander() = default;
    virtual bool isConnected() const = 0;
    // Sends one command frame and waits for its reply. Parameter 0 is 16-bit,
    // the others 32-bit, as in the command frame. Returns 0 on success and a
    // non-zero link error code otherwise.
    virtual int command(int code, std::uint16_t p0, std::uint32_t p1 = 0, std::uint32_t p2 = 0,
                        std::uint32_t p3 = 0) = 0;
};
