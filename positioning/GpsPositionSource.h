#pragma once
// The GPS as the measurement's position source: positions per trace through
// KGPSData, the start checks and the reasons shown when no position comes.

#include "PositionSource.h"

#include <cstdint>
#include <functional>

class GpsReceiver;
class GpsShared;
class KGPSData;
class ProfilePositions;

class GpsPositionSource final : public PositionSource {
public:
    GpsPositionSource(GpsShared& shared, KGPSData& data, GpsReceiver* receiver = nullptr);

    // On when GPS positioning is the configured source.
    void setEnabled(bool on) { m_enabled = on; }
    // The measurement's position file (CDELVA_Doc::profiles().positions).
    void setPositionWriter(ProfilePositions* w);
    // The coordinate-file format as stored now ("Output format"); read at
    // each start, so a changed format needs no reopened port.
    void setFormatSource(std::function<int()> f) { m_format = std::move(f); }

    bool active() const override { return m_enabled; }
    std::string deviceName() const override { return "GPS"; }
    double requestPosition(int traceNumber, bool addToList) override;
    double closingPosition(int traceNumber) override;
    std::string reasonText(bool atStart) const override;
    double accumulatedDistance() const override;
    // Fixes refused for their quality or age since the start.
    std::uint64_t rejectedFixes() const;
    bool readyForStart(std::string& message) override;
    void openOutput(const std::string& profilePath) override;
    void closeOutput(bool deleteFile) override;

    static constexpr const char* kNoCentre =
        "You can not start measure without Local Coordinate Center coordinates. One can set it in the GPS "
        "Parameters Dialog.";
    // The reason for fix quality q, "" when q is legal.
    static std::string ReasonFor(int q, bool legal, bool atStart);
    // The reason when the receiver's port is not open.
    static std::string PortReason(const std::string& problem);

private:
    GpsShared& m_shared;
    KGPSData& m_data;
    GpsReceiver* m_receiver;
    ProfilePositions* m_writer = nullptr;
    bool m_enabled = false;
    std::function<int()> m_format;
};
