#pragma once
// The GPS as the measurement's position source: positions per trace through
// KGPSData, the start checks and the reasons shown when no position comes.

#include "PositionSource.h"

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

    bool active() const override { return m_enabled; }
    std::string deviceName() const override { return "GPS"; }
    double requestPosition(int traceNumber, bool addToList) override;
    std::string reasonText(bool atStart) const override;
    double accumulatedDistance() const override;
    bool readyForStart(std::string& message) override;
    void openOutput(const std::string& profilePath) override;
    void closeOutput(bool deleteFile) override;

    static constexpr const char* kNoCentre =
        "You can not start measure without Local Coordinate Center coordinates. One can set it in the GPS "
        "Parameters Dialog.";
    // The reason for fix quality q, "" when q is legal.
    static std::string ReasonFor(int q, bool legal, bool atStart);

private:
    GpsShared& m_shared;
    KGPSData& m_data;
    GpsReceiver* m_receiver;
    ProfilePositions* m_writer = nullptr;
    bool m_enabled = false;
};
