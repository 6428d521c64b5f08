#pragma once
// The positioning device a measurement asks for positions (GPS receiver or
// total station). Until one is configured the null source answers: it is
// never active, so the start and stop need no position.

#include <string>

class PositionSource {
public:
    virtual ~PositionSource() = default;
    virtual bool active() const = 0;
    // "GPS" or "Total Station" in the waiting texts.
    virtual std::string deviceName() const = 0;
    // Asks for a position; the step from the previously accepted one in metres,
    // negative when none was accepted. traceNumber −1 asks without storing.
    virtual double requestPosition(int traceNumber, bool addToList) = 0;
    // The stop's closing sample for the last stored trace: kept even when no
    // new position came since the last one, so that the last trace has its
    // position record. Negative when the source has no position it may use.
    virtual double closingPosition(int traceNumber) { return requestPosition(traceNumber, true); }
    // Reason text after a failed read ("" when the fix is good).
    virtual std::string reasonText(bool atStart) const = 0;
    // Path length accumulated along the profile, metres.
    virtual double accumulatedDistance() const = 0;
    // A start needs these: false with the message to show refuses the start.
    virtual bool readyForStart(std::string& message) { return true; }
    virtual void openOutput(const std::string& profilePath) {}
    virtual void closeOutput(bool deleteFile) {}
};

class NullPositionSource final : public PositionSource {
public:
    bool active() const override { return false; }
    std::string deviceName() const override { return {}; }
    double requestPosition(int, bool) override { return -1.0; }
    std::string reasonText(bool) const override { return {}; }
    double accumulatedDistance() const override { return 0.0; }
};
