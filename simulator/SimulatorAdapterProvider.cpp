/*
 * Wraps another adapter provider and adds the built-in simulator to its list. Opening the
 * simulator entry restarts it on a fresh in-process link.
 */
#include "SimulatorAdapterProvider.h"

#include "InProcessDevice.h"
#include "SurveySceneOption.h"

SimulatorAdapterProvider::SimulatorAdapterProvider(AdapterProvider* others, SimulatorOptions options)
    : m_others(others), m_sim(std::make_unique<KaldorSimulator>(options))
{
    // The built-in scene option is read only here, so it must be set before the provider is built.
    SurveySceneOption::forBuiltIn().apply(*m_sim);
}

SimulatorAdapterProvider::~SimulatorAdapterProvider() { m_sim->stop(); }

AdapterListing SimulatorAdapterProvider::listAdapters()
{
    AdapterListing out;
    if (m_others)
        out = m_others->listAdapters();
    // The simulator is always there, whatever the system reports.
    out.failed = false;
    out.adapters.insert(out.adapters.begin(),
                        AdapterInfo{kSimulatorAdapterName, kSimulatorAdapterDescription, hostAddress()});
    return out;
}

std::unique_ptr<FrameDevice> SimulatorAdapterProvider::open(const AdapterInfo& adapter, std::string& error)
{
    if (adapter.name != kSimulatorAdapterName) {
        if (!m_others) {
            error = "no such adapter";
            return nullptr;
        }
        return m_others->open(adapter, error);
    }
    // Stopping first drops any earlier link, so after each open the simulator is on the new pair
    // only.
    m_sim->stop();
    auto [host, unit] = InProcessDevice::makePair(adapter.address, m_sim->options().address);
    m_sim->start(std::shared_ptr<FrameDevice>(std::move(unit)));
    return std::move(host);
}
