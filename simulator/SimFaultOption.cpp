/*
 * Parses a comma-separated list of KIND:CHANNEL items into lasting channel faults, then injects
 * them into a simulator.
 */
#include "SimFaultOption.h"

#include <charconv>

bool parseSimFaultOption(const std::string& text, std::vector<ChannelFaultOption>& out, std::string& why)
{
    std::vector<ChannelFaultOption> add;
    std::size_t at = 0;
    // Because the test is <=, an empty text or a trailing comma yields an empty item, which then
    // fails the colon check.
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) {
            why = "'" + item + "' is not KIND:CHANNEL";
            return false;
        }
        const std::string kind = item.substr(0, colon);
        ChannelFaultOption f;
        if (kind == "flat")
            f.fault = SimFault::ChannelFlat;
        else if (kind == "saturate")
            f.fault = SimFault::ChannelSaturated;
        else if (kind == "noise")
            f.fault = SimFault::ChannelNoisy;
        else {
            why = "unknown fault '" + kind + "' (flat, saturate or noise)";
            return false;
        }
        const char* b = item.data() + colon + 1;
        const char* e = item.data() + item.size();
        // The b == e test rejects an empty channel, and the r.ptr != e test rejects trailing
        // characters, as in 'flat:3x'.
        const auto r = std::from_chars(b, e, f.channel);
        if (b == e || r.ec != std::errc() || r.ptr != e || f.channel < 0 || f.channel > 255) {
            why = "'" + item + "': the channel is a number from 0 to 255";
            return false;
        }
        add.push_back(f);
        at = comma + 1;
    }
    // Items are collected in add first, so a failure anywhere leaves out unchanged.
    out.insert(out.end(), add.begin(), add.end());
    return true;
}

void applySimFaults(KaldorSimulator& sim, const std::vector<ChannelFaultOption>& faults)
{
    // Each fault is injected with a count of 1: "flat:3,noise:0" makes channel 3 flat and channel
    // 0 noisy.
    for (const ChannelFaultOption& f : faults)
        sim.inject(f.fault, 1, f.channel);
}
