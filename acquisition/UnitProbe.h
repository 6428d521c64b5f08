#pragma once
// One look at the control unit: connect, read its address, time base and
// firmware, send the repetition rate, the channel configuration and the
// selected parameter set as a measurement start does, take one trace of every
// channel and keep what came back. Each step needs the one before; the result
// says how far the probe got and why it stopped.

#include "ParameterFile.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class KV_Ethernet;
class SessionContext;

struct ProbeResult {
    // The step the probe stopped at, in the order they run; Done when it
    // read the traces (which may still be too few).
    enum class Stop { NoAdapter, NoAnswer, Firmware, RepRate, Upload, Configure, SingleTrace, Done };
    Stop stop = Stop::NoAdapter;
    std::string failure; // what was refused, from Firmware to SingleTrace
    int code = 0;        // the link's result code for it
    std::string adapter; // the adapter's system name, when known

    std::string unit; // hardware address
    double timeBaseUs = 0.0;
    std::uint32_t firmware = 0;
    bool orderFits = true; // else the channels went out in slot order
    ParameterSet set;      // as sent
    int channels = 0;      // channels of the firing tables

    struct Channel {
        std::size_t samples = 0;
        int min = 0, max = 0;
    };
    std::map<int, Channel> traces; // by channel
};

class UnitProbe {
public:
    UnitProbe(KV_Ethernet& link, SessionContext& context) : m_link(link), m_in(context) {}
    ProbeResult run();

private:
    static void fail(ProbeResult& r, ProbeResult::Stop at, const char* what, int code);

    KV_Ethernet& m_link;
    SessionContext& m_in;
};
