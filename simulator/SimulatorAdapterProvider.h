#pragma once
// Puts the built-in control unit simulator in the adapter list, first, in
// front of the adapters of another provider (or alone). Opening it starts the
// simulator on one end of an in-process pair and hands the other end to the link.

#include "AdapterProvider.h"
#include "KaldorSimulator.h"

#include <memory>

inline constexpr const char* kSimulatorAdapterName = "kaldor-sim";
inline constexpr const char* kSimulatorAdapterDescription = "Built-in control unit simulator";

class SimulatorAdapterProvider final : public AdapterProvider {
public:
    explicit SimulatorAdapterProvider(AdapterProvider* others = nullptr, SimulatorOptions options = {});
    ~SimulatorAdapterProvider() override;

    AdapterListing listAdapters() override;
    std::unique_ptr<FrameDevice> open(const AdapterInfo& adapter, std::string& error) override;

    // The simulator behind the entry (panel buttons, faults, inspection).
    KaldorSimulator& simulator() { return *m_sim; }
    static MacAddress hostAddress() { return {0x02, 0x4B, 0x56, 0x48, 0x4F, 0x53}; }

private:
    AdapterProvider* m_others;
    std::unique_ptr<KaldorSimulator> m_sim;
};
