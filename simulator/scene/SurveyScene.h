#pragma once
// A simulated survey: where it lies, the profiles the array walks and what is
// buried under them, all in one plane of metres east and north of the origin
// (the grid of the origin's UTM zone). The unit simulator renders its traces
// over it and the GPS simulator walks the same profiles. The file format is
// described in docs/survey-scene.md.

#include <cstddef>
#include <string>
#include <vector>

struct ScenePoint {
    double east = 0.0;
    double north = 0.0;
};

struct SceneProfile {
    std::string name;
    ScenePoint start;
    double heading = 0.0; // degrees clockwise from grid north
    double speed = 1.0;   // m/s
    double length = 0.0;  // m
};

// A straight pipe between two points; depth is to its top.
struct ScenePipe {
    ScenePoint a, b;
    double depth = 1.0;
    double diameter = 0.1;
    double strength = 1.0; // reflection strength, negative flips the polarity
};

// A rectangular void (air) aligned with the grid: its top and bottom reflect.
struct SceneVoid {
    ScenePoint min, max;
    double top = 1.0;
    double bottom = 1.5;
    double strength = 1.0;
};

// A plane interface: depth at the origin, changing by slopeEast per metre east
// and slopeNorth per metre north.
struct SceneLayer {
    double depth = 1.0;
    double strength = 0.3;
    double slopeEast = 0.0;
    double slopeNorth = 0.0;
};

struct SurveyScene {
    enum class OriginKind { Utm, Geographic };
    OriginKind originKind = OriginKind::Utm;
    // Utm: zone 1-60 and hemisphere, easting/northing of the origin.
    int utmZone = 0;
    bool southern = false;
    double originEasting = 0.0, originNorthing = 0.0;
    // Geographic: the origin in degrees (WGS-84).
    double originLatitude = 0.0, originLongitude = 0.0;
    double altitude = 0.0; // m, what the GPS reports

    double velocity = 0.1;        // m/ns in the ground
    double elementSpacing = 0.075; // m between neighbouring antenna elements
    // The GPS antenna relative to the array's reference point (m).
    double antennaForward = 0.0, antennaRight = 0.0;
    // Seconds to walk from the end of one profile to the start of the next;
    // negative: walk there at the next profile's speed.
    double transit = -1.0;
    // Seconds the array stands still at the start and at the end of each
    // profile (a GPS-positioned start and stop wait for that).
    double stand = 0.0;

    std::vector<SceneProfile> profiles;
    std::vector<ScenePipe> pipes;
    std::vector<SceneVoid> voids;
    std::vector<SceneLayer> layers;

    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kMaxItems = 1000; // of each kind
};

// Reads the text of a scene file. On failure returns false with a message
// naming the line and the field ("line 7: pipe DEPTH: ...").
bool parseSurveyScene(const std::string& text, SurveyScene& out, std::string& error);
// The same from a file; the message starts with the path.
bool loadSurveyScene(const std::string& path, SurveyScene& out, std::string& error);
