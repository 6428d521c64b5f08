#pragma once
// The control-unit link of a session: the link object, the adapters it may
// open (the machine's, the built-in simulator first when asked for) and the
// adapter choice, kept in the settings when the session is told to remember
// it. Attached to the application as its unit and time base while it lives.

#include "KV_Ethernet.h"
#include "PcapDevice.h"
#include "SessionContext.h"
#include "SimulatorAdapterProvider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UnitLink {
public:
    UnitLink(SessionContext& context, std::uint32_t ringWords);
    ~UnitLink();
    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    // ---- adapter choice (before connecting)
    // The built-in simulator heads the list; withAdapters: the machine's
    // adapters follow it (the window program), else it is alone.
    void useSimulator(bool withAdapters);
    // The adapter the settings remember; remember: an adapter opened later
    // by connect() is written back (the window program).
    void useStoredChoice(bool remember);
    // The machine's adapter of that system name; false when there is none.
    bool useInterface(const std::string& name);
    // The simulator is in the adapter list.
    bool simulatorListed() const { return m_sim != nullptr; }
    // The adapter in use is the built-in simulator.
    bool onBuiltInSimulator() const;
    // The built-in unit when listed, else null.
    KaldorSimulator* simulator() { return m_sim ? &m_sim->simulator() : nullptr; }
    // After an open attempt: the adapter opened goes into the settings when
    // the choice is to be remembered.
    void rememberOpenedAdapter();

    // ---- "Select Ethernet Interface"
    std::vector<AdapterInfo> adapters() const { return m_link.adapters(); }
    int ifaceIndex() const { return m_link.ifaceIndex(); }
    int ethCorrection() const { return m_link.ethCorrection(); }
    // The dialog's choice into the settings (the adapter only when it is the
    // machine's list) and onto the link.
    void applyLinkOptions(int ifaceIndex, const std::string& ifaceName, int ethCorrection);

    // ---- special parameters
    bool testSwitch() const { return m_link.suppressFrequencySteps; }
    void setTestSwitch(bool on) { m_link.suppressFrequencySteps = on; }
    std::uint32_t repRate() const { return m_link.repRate; }
    void setRepRate(std::uint32_t code) { m_link.repRate = code; }
    int sendRepRate() { return m_link.SendRepRate(); }
    int sendSignalPosition(std::uint32_t value);

    KV_Ethernet& link() { return m_link; }

private:
    SessionContext& m_in;
    PcapAdapterProvider m_pcap;
    std::unique_ptr<SimulatorAdapterProvider> m_sim;
    KV_Ethernet m_link;
    bool m_remember = false;
};
