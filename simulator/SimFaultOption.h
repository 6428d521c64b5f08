#pragma once
// Lasting channel faults named on a command line: "flat:3,saturate:7,noise:0".

#include "KaldorSimulator.h"

#include <string>
#include <vector>

struct ChannelFaultOption {
    SimFault fault = SimFault::ChannelFlat;
    int channel = 0;
    bool operator==(const ChannelFaultOption&) const = default;
};

// Appends the faults of `text`; false with the reason for anything else
// (nothing is appended then).
bool parseSimFaultOption(const std::string& text, std::vector<ChannelFaultOption>& out, std::string& why);
void applySimFaults(KaldorSimulator& sim, const std::vector<ChannelFaultOption>& faults);
