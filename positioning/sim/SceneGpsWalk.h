#pragma once
// The GPS simulator over a survey scene: the receiver's antenna walks the
// scene's profiles on the wall clock from a start time shared with the unit
// simulator, and each epoch reports where it is in latitude and longitude
// (the scene's grid is the UTM grid of its origin's zone).

#include "GpsSimStream.h"
#include "SurveyScene.h"
#include "SurveyWalk.h"
#include "WalkStart.h"

#include <memory>
#include <optional>
#include <string>

class SceneGpsWalk {
public:
    // --scene FILE, --scene-profile NAME, --scene-start UNIX_SECONDS|@FILE.
    static bool isOption(const std::string& option)
    {
        return option == "--scene" || option == "--scene-profile" || option == "--scene-start";
    }
    bool take(const std::string& option, const std::string& value, std::string& error);
    // After all options: the profile is picked; the others without --scene
    // are an error.
    bool check(std::string& error);
    // False with a message when the file does not read as a scene.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return m_walk != nullptr; }

    // The first epoch goes out now: the stream's path, time of day and date
    // follow the walk. `count` 0 becomes the epochs to the walk's end and two
    // seconds more (with a start file: until stopped).
    void begin(GpsSimOptions& o, int& count);

    // The antenna at `walkSeconds` after the walk's start.
    struct Fix {
        double latitude = 0.0, longitude = 0.0, heading = 0.0, speed = 0.0;
    };
    Fix at(double walkSeconds) const;
    // A point of the scene's plane in degrees.
    void toGeographic(ScenePoint p, double& latitude, double& longitude) const;

    const SurveyScene& scene() const { return m_scene; }
    const SurveyWalk& walk() const { return *m_walk; }

private:
    SurveyScene m_scene;
    std::unique_ptr<SurveyWalk> m_walk;
    WalkStart m_start;
    std::string m_profile;
    double m_firstUnix = 0.0;
    int m_zone = 0;
    bool m_south = false;
    double m_originE = 0.0, m_originN = 0.0;
};

// UTM easting/northing of a zone (northing with 10,000 km added in the
// south) to degrees on WGS-84; consistent with geo::ToUtm to well below a
// millimetre inside the zone.
void utmToGeographic(int zone, bool south, double easting, double northing, double& latitude, double& longitude);
