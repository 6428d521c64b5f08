#pragma once
// One profile's contribution to the mosaic, fed trace by trace, so that the
// same code serves a stored profile and one still being measured. Each
// channel first finds its time zero from its first traces; once every
// channel has its first values, each channel's gain is set so that its
// median matches the median of the channels (a weak or hot channel must not
// stripe the mosaic); values then go into the mosaic as soon as their trace
// has a position.

#include "PlanGeoref.h"
#include "TraceSlice.h"

#include <cstdint>
#include <deque>
#include <vector>

class SliceMosaic;

// How many first traces set each channel's time zero and gain. A stored
// profile takes many; one being measured takes few, or the operator would
// walk metres before the first cell shows.
struct SliceCalibration {
    int timeZeroTraces = 64;
    int gainTraces = 256;
};

class ProfileSlicer {
public:
    static constexpr int kTimeZeroTraces = SliceCalibration{}.timeZeroTraces;
    static constexpr int kGainTraces = SliceCalibration{}.gainTraces;

    using Calibration = SliceCalibration;
    static constexpr SliceCalibration kLiveCalibration{16, 32};

    ProfileSlicer(PlanGeoref georef, int channels, int samples, double sampleNs, const SliceWindow& window,
                  Calibration calibration = {});

    // `count` traces of one channel, numbered from `firstTrace` (1-based) on,
    // each `samples` long. Traces must arrive in order per channel.
    void addTraces(int channel, int firstTrace, const std::int16_t* data, int count);
    // Newly attached positions of a profile being measured.
    void addPositions(const std::vector<PositionRecord>& positions) { m_georef.addPositions(positions); }
    // Moves every value whose trace has a place into the mosaic. `final`: the
    // profile has ended, calibrate on what there is and drop what cannot be
    // placed. Returns the values added.
    long long flush(SliceMosaic& mosaic, bool final);

    const PlanGeoref& georef() const { return m_georef; }
    int channels() const { return int(m_channels.size()); }
    int timeZero(int channel) const;
    double gain(int channel) const;
    // Values left out because their trace had no place (after the last fix).
    long long unplacedValues() const { return m_unplaced; }
    // Channels whose window lies outside their traces.
    int channelsOutsideWindow() const;
    // How far the traces reach after time zero (ns), the longest channel's.
    double reachNs() const;

private:
    struct Channel {
        int timeZero = -1; // unknown until the calibration's first traces arrived
        SampleRange range;
        std::vector<std::int16_t> early; // raw traces before the time zero is known
        int earlyFirst = 0;
        int earlyCount = 0;
        std::deque<std::pair<int, float>> pending; // trace number, value
        std::vector<float> firstValues;            // for the gain
        int nextTrace = 1;
    };
    void calibrateTimeZero(Channel& c);
    void valuesOf(Channel& c, int firstTrace, const std::int16_t* data, int count);
    bool calibrateGains(bool final);

    PlanGeoref m_georef;
    Calibration m_calibration;
    long long m_unplaced = 0;
    int m_samples;
    double m_sampleNs;
    SliceWindow m_window;
    std::vector<Channel> m_channels;
    std::vector<double> m_gains; // empty until calibrated
};
