#pragma once
// Where frames come from and go to: a libpcap capture on a real interface, or
// one end of an in-process pair. Frames are complete Ethernet frames without
// the frame check sequence.

#include "EtherFrame.h"

#include <cstddef>
#include <cstdint>

class FrameDevice {
public:
    virtual ~FrameDevice() = default;
    // True when the device accepted the frame.
    virtual bool send(const std::uint8_t* frame, std::size_t length) = 0;
    // 1 a frame (data stays valid until the next call), 0 time-out, negative error.
    virtual int receive(const std::uint8_t*& frame, std::size_t& length) = 0;
    virtual MacAddress hardwareAddress() const = 0;
    // Frames meant for this device that were lost before receive() could
    // take them (a full capture buffer), since the device was opened. Safe to
    // call from another thread while receive() runs.
    virtual std::uint64_t kernelDrops() const { return 0; }
};
