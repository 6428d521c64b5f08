#pragma once
// The distance counter of the control unit for the wheel calibration.

#include "WheelCalibration.h"

class KV_Ethernet;

class LinkWheelCounter final : public WheelCounterLink {
public:
    explicit LinkWheelCounter(KV_Ethernet& link) : m_link(link) {}
    bool connect() override;
    void startCounter() override;
    std::optional<std::int32_t> readCounter() override;

private:
    KV_Ethernet& m_link;
};
