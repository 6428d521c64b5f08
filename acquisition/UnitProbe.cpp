/*
 * Runs the probe's steps in order against the link and the session context, filling a ProbeResult
 * as it goes. The first step that fails records its Stop value, a message and the link's code
 * through fail(), then returns, so fields filled by later steps keep their defaults. A full run
 * collects the sample count, minimum and maximum of every trace message in the ring, then stops
 * the acquisition.
 */
#include "UnitProbe.h"

#include "DataMessage.h"
#include "KV_Ethernet.h"
#include "KaldorProtocol.h"
#include "CSequenceTables.h"
#include "SessionContext.h"

#include <algorithm>

void UnitProbe::fail(ProbeResult& r, ProbeResult::Stop at, const char* what, int code)
{
    r.stop = at;
    r.failure = what;
    r.code = code;
}

ProbeResult UnitProbe::run()
{
    using Stop = ProbeResult::Stop;
    ProbeResult r;
    if (!m_link.Connect(true)) {
        // Without an adapter the link has told the operator why.
        r.stop = m_link.hasCapture() ? Stop::NoAnswer : Stop::NoAdapter;
        r.adapter = m_link.ifaceName();
        return r;
    }
    r.adapter = m_link.ifaceName();
    r.unit = kv::macToString(m_link.unitAddress());

    ParameterFile& params = m_in.parameters();
    // The time base the unit reports goes into the session's parameters before any later step uses
    // them.
    params.applyTimeBase(m_link.queryTimeBase());
    r.timeBaseUs = params.timeBase;

    if (int rc = m_link.ReadFirmwareVersion(r.firmware)) {
        fail(r, Stop::Firmware, "the control unit did not report its firmware version", rc);
        return r;
    }
    // AfterConnect runs only when the rate was accepted; a failure of either is reported as
    // RepRate with that call's code.
    if (int rc = m_link.SendRepRate(); rc != 0 || (rc = m_link.AfterConnect()) != 0) {
        fail(r, Stop::RepRate, "the control unit did not accept the repetition rate", rc);
        return r;
    }

    // The channel configuration as a measurement start sends it.
    r.orderFits = m_in.RebuildChannels() == 0;
    if (int rc = m_in.sequences().SendToControlUnit(m_link, m_in.channelSlotMap())) {
        fail(r, Stop::Upload, "the channel upload failed", rc);
        return r;
    }

    // The parameter set, with the signal position raised as the trace test
    // does when it lies above the first sample.
    r.set = params.selectedSet();
    // Example: 4 frequency steps of 512 samples give 2048, so a lower signal position is raised to
    // 2048; anything above 65535 is capped to fit 16 bits.
    const long lowest = long(r.set.frequencySteps) * r.set.samples;
    if (r.set.signalPosition < lowest)
        r.set.signalPosition = std::uint16_t(std::min(lowest, 65535L));
    if (int rc = m_link.Configure(r.set, false)) {
        fail(r, Stop::Configure, "the control unit did not accept the parameter set", rc);
        return r;
    }

    r.channels = m_in.sequences().totalChannels();
    // At least one channel is asked for, even when the firing tables have none.
    if (int rc = m_link.SingleTrace(r.set.stacks, std::max(r.channels, 1))) {
        fail(r, Stop::SingleTrace, "no answer to the single-trace command", rc);
        return r;
    }

    DataMessage m;
    while (takeMessage(m_link.ring(), m) == 0) {
        if (m.tag != kv::kTagTrace)
            continue;
        ProbeResult::Channel f;
        f.samples = m.body.size();
        if (!m.body.empty()) {
            // Samples are compared as signed 16-bit values, so the word 0xFFFF counts as -1 and
            // sorts below 0.
            auto [lo, hi] = std::minmax_element(m.body.begin(), m.body.end(), [](std::uint16_t a, std::uint16_t b) {
                return std::int16_t(a) < std::int16_t(b);
            });
            f.min = std::int16_t(*lo);
            f.max = std::int16_t(*hi);
        }
        // A later trace of the same channel replaces the earlier one.
        r.traces[m.index] = f;
    }
    m_link.StopAcquisition();
    r.stop = Stop::Done;
    return r;
}
