#pragma once
// The array's way through a simulated survey, as a function of time: the
// profiles in file order at their speeds, standing still for a while at each
// start and end, a straight transit from the end of one to the start of the
// next (the wheel lifted), standing at the first start before the walk and
// at the last end after it. The unit simulator
// and the GPS simulator both ask it where the array is, so they agree.

#include "SurveyScene.h"

#include <vector>

struct WalkPose {
    ScenePoint position;  // the array's reference point
    double heading = 0.0; // degrees clockwise from grid north
    double speed = 0.0;   // m/s, 0 when standing
    int profile = -1;     // the profile walked, -1 in transit or standing
    double wheel = 0.0;   // metres walked along profiles since the walk began
};

class SurveyWalk {
public:
    explicit SurveyWalk(const SurveyScene& scene);

    // Seconds from the walk's start to the end of the last profile (and the
    // standing after it).
    double duration() const { return m_segments.empty() ? 0.0 : m_segments.back().t1; }
    WalkPose at(double seconds) const;
    // Where the wheel reads `metres`: on the profile walked at that reading.
    WalkPose atWheel(double metres) const;
    // When the walk along profile k begins and ends, in seconds from the
    // walk's start (the standing before and after lies outside).
    double profileBegins(int k) const;
    double profileEnds(int k) const;

    // The point `forward` ahead and `right` to the right of a pose.
    static ScenePoint offset(const WalkPose& p, double forward, double right);

private:
    struct Segment {
        ScenePoint from, to;
        double t0 = 0.0, t1 = 0.0;
        double wheel0 = 0.0;
        double heading = 0.0;
        int profile = -1;
    };
    WalkPose pose(const Segment& s, double fraction) const;

    std::vector<Segment> m_segments;
};
