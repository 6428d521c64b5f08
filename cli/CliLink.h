#pragma once
// The control-unit link of a command: the built-in simulator, a named
// interface, or the adapter the settings remember; attached to the
// application as its unit and time base for as long as it lives.

#include "KV_Ethernet.h"
#include "PcapDevice.h"
#include "SimulatorAdapterProvider.h"

#include <memory>
#include <string>

class CDELVA_App;

class CliLink {
public:
    // `command` names the command in messages ("delva probe").
    CliLink(CDELVA_App& app, OperatorUi& ui, const char* command, std::size_t ringWords = SampleRing::kDefaultSize);
    ~CliLink();
    CliLink(const CliLink&) = delete;
    CliLink& operator=(const CliLink&) = delete;

    // False (with a message on standard error) when `iface` is not there.
    bool choose(bool simulator, const std::string& iface);
    KV_Ethernet& link() { return m_link; }
    // The built-in simulated unit, null on a cable.
    KaldorSimulator* simulator() { return m_sim ? &m_sim->simulator() : nullptr; }

private:
    CDELVA_App& m_app;
    const char* m_command;
    PcapAdapterProvider m_pcap;
    std::unique_ptr<SimulatorAdapterProvider> m_sim;
    KV_Ethernet m_link;
};
