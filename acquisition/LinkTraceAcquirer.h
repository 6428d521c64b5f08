#pragma once
// The trace test's exchange with the control unit over the link: reconnect
// when needed, send the beeper and the configuration, fire one trace on every
// channel and read the traces out of the sample ring; report every fault and
// module status in the measurement's message alert.

#include "TraceAcquirer.h"

#include <functional>
#include <mutex>
#include <string>

class KV_Ethernet;
class MeasurementUi;

class LinkTraceAcquirer final : public TraceAcquirer {
public:
    struct Settings {
        std::function<int()> channelCount;    // the application's channel count
        std::function<int()> beeper;          // the "beeper" setting
        std::function<bool()> simulationMode; // the unit's simulation mode
    };

    // linkLock: the application's lock around connecting.
    LinkTraceAcquirer(KV_Ethernet& link, MeasurementUi& ui, std::mutex& linkLock, Settings settings);

    int RunTest(const ParameterSet& set, int channel, TraceTestBuffers& out) override;

    static constexpr const char* kNoContactText =
        "Measurement Error! No contact with Control Unit. Check ethernet cable and battery. (code 01)";

private:
    void fault(const std::string& text);

    KV_Ethernet& m_link;
    MeasurementUi& m_ui;
    std::mutex& m_linkLock;
    Settings m_settings;
};
