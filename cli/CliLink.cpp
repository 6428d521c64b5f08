/*
 * Attaches a KV_Ethernet link to the application for as long as a command runs. The constructor
 * registers the link as the application's unit and time base, and the destructor clears both.
 * choose() then points the link at either a simulator provider it owns or the pcap provider, with
 * an interface index and name.
 */
#include "CliLink.h"

#include "CDELVA_App.h"

#include <algorithm>
#include <cstdio>

// m_link is declared after m_pcap and m_sim, so it is destroyed before the providers it holds
// pointers to.
CliLink::CliLink(CDELVA_App& app, OperatorUi& ui, const char* command, std::size_t ringWords)
    : m_app(app), m_command(command), m_link(std::uint32_t(ringWords))
{
    m_link.setOperatorUi(&ui);
    m_link.setEthCorrection(app.settings().ethCorrection);
    m_link.repRate = std::uint32_t(app.settings().reprate);
    app.setUnit(&m_link);
    app.setTimeBaseSource(&m_link);
}

// Clears both registrations before the members are destroyed, so the application never keeps a
// pointer to a destroyed link.
CliLink::~CliLink()
{
    m_app.setUnit(nullptr);
    m_app.setTimeBaseSource(nullptr);
}

bool CliLink::choose(bool simulator, const std::string& iface)
{
    if (simulator) {
        m_sim = std::make_unique<SimulatorAdapterProvider>();
        m_link.setAdapterProvider(m_sim.get());
        // The simulator provider is given interface index 0.
        m_link.setIfaceIndex(0);
        return true;
    }
    m_link.setAdapterProvider(&m_pcap);
    // Starts from the index and name the settings remember; only a named iface replaces them
    // below.
    m_link.setIfaceChoice(m_app.settings().ifaceIndex, m_app.settings().ifaceName);
    if (iface.empty())
        return true;
    const AdapterListing l = m_pcap.listAdapters();
    auto it = std::find_if(l.adapters.begin(), l.adapters.end(), [&](const AdapterInfo& a) { return a.name == iface; });
    if (it == l.adapters.end()) {
        std::fprintf(stderr, "%s: no Ethernet interface named '%s'\n", m_command, iface.c_str());
        return false;
    }
    // The index is the adapter's position in the listing: the third adapter listed becomes index
    // 2, stored together with its name.
    m_link.setIfaceChoice(int(it - l.adapters.begin()), iface);
    return true;
}
