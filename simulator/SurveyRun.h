#pragma once
// The simulated unit over a survey scene: where the array is at each trigger
// (the walk on the wall clock from a start time shared with the GPS
// simulator), where each output channel sits on the ground (its transmitter
// and receiver in the element row), and the trace a channel sees there: the
// direct wave, layer reflections, the hyperbolas of pipes and the top and
// bottom of voids.

#include "ArrayGeometry.h"
#include "SurveyScene.h"
#include "SurveyWalk.h"
#include "WalkStart.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class RadarScene;
struct SceneConfig;

class SurveyRun {
public:
    using Clock = std::chrono::steady_clock;

    // start: when the walk begins (wall clock, or a file that will say);
    // not given: at the first acquisition start.
    SurveyRun(std::shared_ptr<const SurveyScene> scene, WalkStart start);

    const SurveyScene& scene() const { return *m_scene; }
    const SurveyWalk& walk() const { return m_walk; }

    // The acquisition starts now: the wheel reads 0 from here.
    void started(Clock::time_point now);
    // Metres the wheel turned since the start.
    double wheelSinceStart(Clock::time_point now);
    // The array at a distance trigger (metres since the start), a time
    // trigger (seconds since the start), or now (a single trace).
    WalkPose atWheel(double metresSinceStart) const;
    WalkPose atStartPlus(double seconds);
    WalkPose atNow(Clock::time_point now);

    // Right of the reference point, for transmitter and receiver 1-16
    // (0: the element row's centre).
    double channelRight(int transmitter, int receiver) const;
    // Where the program measuring with this unit places its channels (by
    // output channel, relative to the reference point): the array it is set
    // up for is the array the unit simulates. Empty: the scene's element row.
    void setChannelPlaces(std::vector<ChannelPlace> places) { m_places = std::move(places); }
    // The ground point an output channel fired by transmitter and receiver
    // 1-16 sees at a pose.
    ScenePoint channelAt(const WalkPose& pose, int channel, int transmitter, int receiver) const;
    // The noise-free trace over the ground point, samples at t0Ns + i * dtNs
    // after the direct wave.
    void render(ScenePoint at, double t0Ns, double dtNs, float* acc, int n) const;

    // Seconds from the walk's start to this steady-clock moment (below 0
    // while a start file says nothing yet).
    double walkSeconds(Clock::time_point t);

private:
    bool anchor(Clock::time_point now);

    std::shared_ptr<const SurveyScene> m_scene;
    SurveyWalk m_walk;
    WalkStart m_start;
    bool m_anchored = false;
    Clock::time_point m_startSteady{}; // the acquisition start
    Clock::time_point m_anchorSteady{};
    double m_anchorWalk = 0.0; // walk seconds at m_anchorSteady
    double m_startWalk = 0.0;  // walk seconds at the acquisition start
    double m_startWheel = 0.0; // wheel metres at the acquisition start
    std::vector<ChannelPlace> m_places;
};
