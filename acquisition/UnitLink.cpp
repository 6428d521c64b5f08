/*
 * Wires a KV_Ethernet link into a session. The constructor gives the link the operator interface,
 * the pcap adapter provider, and the Ethernet correction and repetition rate from the settings,
 * then attaches it to the context as unit and time base until the destructor detaches it. The use…
 * calls choose which provider the link lists adapters from and whether an adapter opened later is
 * written back. applyLinkOptions stores the dialog's choice and pushes it onto the link.
 */
#include "UnitLink.h"

#include "KaldorProtocol.h"
#include "AppSettings.h"
#include "LinkOptionsLogic.h"

#include <algorithm>

UnitLink::UnitLink(SessionContext& context, std::uint32_t ringWords) : m_in(context), m_link(ringWords)
{
    m_link.setOperatorUi(&context.ui());
    m_link.setAdapterProvider(&m_pcap);
    m_link.setEthCorrection(context.settings().ethCorrection);
    m_link.repRate = std::uint32_t(context.settings().reprate);
    m_in.attachUnit(&m_link, &m_link);
}

UnitLink::~UnitLink()
{
    // Hands the context null in place of the link, which is destroyed with this object.
    m_in.attachUnit(nullptr, nullptr);
}

void UnitLink::useSimulator(bool withAdapters)
{
    // A choice made while the simulator provider is in use is never written back to the settings.
    m_remember = false;
    m_sim = std::make_unique<SimulatorAdapterProvider>(withAdapters ? &m_pcap : nullptr);
    m_link.setAdapterProvider(m_sim.get());
    // Index 0 is the built-in simulator, which heads the provider's list.
    m_link.setIfaceIndex(0);
}

void UnitLink::useStoredChoice(bool remember)
{
    m_remember = remember;
    m_link.setAdapterProvider(&m_pcap);
    m_link.setIfaceChoice(m_in.settings().ifaceIndex, m_in.settings().ifaceName);
}

bool UnitLink::useInterface(const std::string& name)
{
    // Switches back to the machine's adapters without remembering; the stored choice set there is
    // replaced below only when the name is found.
    useStoredChoice(false);
    const AdapterListing l = m_pcap.listAdapters();
    auto it = std::find_if(l.adapters.begin(), l.adapters.end(), [&](const AdapterInfo& a) { return a.name == name; });
    if (it == l.adapters.end())
        return false;
    // The adapter's position in the listing is passed as its index, alongside its name.
    m_link.setIfaceChoice(int(it - l.adapters.begin()), name);
    return true;
}

bool UnitLink::onBuiltInSimulator() const { return m_sim && m_link.ifaceName() == kSimulatorAdapterName; }

void UnitLink::rememberOpenedAdapter()
{
    // Only a machine adapter that really opened is stored; with a simulator provider, even one
    // that also lists the machine's adapters, nothing is written back.
    if (m_remember && m_sim == nullptr && m_link.hasCapture())
        StoreAdapterChoice(m_link, m_in.settings(), m_in.store());
}

void UnitLink::applyLinkOptions(int ifaceIndex, const std::string& ifaceName, int ethCorrection)
{
    AppSettings& s = m_in.settings();
    // The settings take the adapter only when the list is the machine's alone; the Ethernet
    // correction is saved either way.
    if (m_sim == nullptr) {
        s.ifaceIndex = std::int16_t(ifaceIndex);
        s.ifaceName = ifaceName;
    }
    s.ethCorrection = ethCorrection;
    s.saveLinkOptions(m_in.store());
    m_link.setIfaceChoice(ifaceIndex, ifaceName);
    m_link.setEthCorrection(ethCorrection);
}

int UnitLink::sendSignalPosition(std::uint32_t value)
{
    return m_link.Command(kv::CmdSignalPosition, kv::kConfigTag, value);
}
