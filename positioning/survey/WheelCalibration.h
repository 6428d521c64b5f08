#pragma once
// Calibrating a distance wheel against the control unit's distance counter,
// and the list of wheels kept in the parameter file. No widgets: the dialogs
// show these values and forward their buttons here.

#include "ParameterFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The few control-unit operations a calibration needs.
class WheelCounterLink {
public:
    virtual ~WheelCounterLink() = default;
    // Connects (without reopening the adapter); true when the unit answered.
    virtual bool connect() = 0;
    // Starts the distance counter (command 9 with 16, 1, 0).
    virtual void startCounter() = 0;
    // The distance counter (index 16), nothing when the read failed.
    virtual std::optional<std::int32_t> readCounter() = 0;
};

// One new wheel calibration.
class NewWheelLogic {
public:
    static constexpr const char* kNoContact =
        "There is no contact with DELVA! Establish contact and repeat the command.";
    static constexpr const char* kNoContactCaption = "Wheel calibration error.";

    explicit NewWheelLogic(bool metric) : m_metric(metric) {}

    // START: false without contact (the caller shows kNoContact). With
    // contact the counter starts and counting is on.
    bool start(WheelCounterLink& link);
    // One 300 ms tick while counting: reads the counter; a failed read keeps
    // the last value.
    void tick(WheelCounterLink& link);
    void stop() { m_counting = false; }
    bool counting() const { return m_counting; }

    void setDistance(double d) { m_distance = d; }
    double distance() const { return m_distance; }
    void setWheelValue(std::int32_t v) { m_wheelValue = v; }
    std::int32_t wheelValue() const { return m_wheelValue; }
    // Counts per distance unit as typed; 0 for a distance of 0.
    double calibration() const;
    std::string calibrationText() const; // "%6.3f"
    const char* unitLabel() const { return m_metric ? "(meters)" : "(feet)"; }

    std::string name = "New Wheel";

    struct Result {
        std::string name;
        double calibration = 0; // counts per metre, positive
        int direction = 1;
    };
    // OK: stops counting and gives the wheel to store.
    Result accept();

private:
    bool m_metric;
    bool m_counting = false;
    std::int32_t m_wheelValue = 0;
    double m_distance = 1.0;
};

// The wheel list of the parameter file.
class WheelListLogic {
public:
    static constexpr const char* kDeleteQuestion = "Do you really want to delete this item?";

    explicit WheelListLogic(ParameterFile& pf) : m_pf(pf) {}
    std::vector<std::string> names() const;
    bool canAdd() const { return m_pf.wheelCount < kMaxWheels; }
    // Appends a wheel; its index, or -1 when the list is full.
    int add(const NewWheelLogic::Result& w);
    // Removes entry `selected`; the index to select afterwards, or -1 when
    // nothing was removed or the list is empty.
    int remove(int selected);

private:
    ParameterFile& m_pf;
};

// At most `chars` UTF-8 characters of s, never splitting one.
std::string utf8Prefix(const std::string& s, std::size_t chars);
// At most `bytes` bytes of s, never splitting a UTF-8 character.
std::string utf8CutBytes(const std::string& s, std::size_t bytes);
