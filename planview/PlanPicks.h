#pragma once
// The operator's picks in the plan view: every pick of every placed profile
// at its channel's place at its trace, the same place the mosaic gives that
// channel's trace value, so a pick sits on the anomaly it marks. Finds the
// pick under a ground point and the profile, trace and channel nearest one,
// and adds, moves and deletes picks through the radargram's picks layer
// (PROFILE.picks.csv read again, changed, replaced by rename).
//
// Only the picks files are read again on refresh(); each profile's place on
// the ground is worked out once per survey and coordinate system.

#include "ArrayGeometry.h"
#include "PickFile.h"
#include "PlanGeoref.h"
#include "SliceSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ChannelOrderTable;

// A pick where the plan view draws it.
struct PlanPickMark {
    std::size_t profile = 0; // index into PlanPicks::profiles()
    Pick pick;
    PlanPoint at;
};

// The trace and channel of a profile nearest a ground point.
struct PlanPickTarget {
    std::size_t profile = 0;
    int trace = 0;   // 1-based
    int channel = 0; // 0-based
    PlanPoint at;    // the channel's place at the trace
    double distance = 0.0;
};

class PlanPicks {
public:
    struct Profile {
        std::string channelFile; // FOLDER/PROFILE_A000.rd3, as the survey names it
        std::string base;        // FOLDER/PROFILE
        std::string name;
        PlanGeoref georef;
        std::vector<int> traces; // stored traces per channel
        int samples = 0;
        double sampleNs = 0.0;
        // The picks file as last read: its stamp, and whether it could be read.
        std::int64_t stampTime = -1, stampSize = -1, stampInode = -1; // a save renames a new file in
        std::string problem;
    };

    // The profiles shown (their channel files) in the survey's coordinate
    // system, placed as the mosaic places them. Profiles already known in the
    // same system keep their place; then the picks are read again.
    void setSurvey(const std::vector<std::string>& channelFiles, const PlanCrs& crs, const SliceSettings& settings,
                   const ArrayGeometrySettings& geometry);
    // The channel order for profiles stored without their own (.cfb).
    void setFallbackOrder(const ChannelOrderTable* order) { m_fallbackOrder = order; }
    // Ground velocity (m/ns) for the depth column of a pick.
    void setVelocity(double metresPerNs) { m_velocity = metresPerNs; }

    // Reads the picks files that changed since the last read (or all of them
    // with `force`). True when the marks changed.
    bool refresh(bool force = false);

    const std::vector<Profile>& profiles() const { return m_profiles; }
    const std::vector<PlanPickMark>& marks() const { return m_marks; }
    // Picks files that cannot be read, one line each (empty: none).
    std::string problems() const;

    // The mark nearest `p` within `radius` metres.
    std::optional<std::size_t> markAt(PlanPoint p, double radius) const;
    // The stored trace and channel nearest `p` within `reach` metres, of any
    // profile or only of `profile`.
    std::optional<PlanPickTarget> targetAt(PlanPoint p, double reach,
                                           std::optional<std::size_t> profile = std::nullopt) const;
    // The sample `ns` after the channel's time zero (its direct wave, found as
    // the mosaic finds it), within the trace.
    int sampleAt(const PlanPickTarget& t, double ns) const;

    // The changes; false with error() set and the file as it was.
    bool add(const PlanPickTarget& t, int sample, const std::string& code, const std::string& note);
    // To another trace and channel of the pick's own profile; the sample stays.
    bool move(std::size_t mark, const PlanPickTarget& to);
    bool remove(std::size_t mark);
    const std::string& error() const { return m_error; }

private:
    bool load(Profile& p) const;
    bool readPicks(Profile& p, std::vector<Pick>& out);
    template <class Edit>
    bool change(std::size_t profile, Edit edit);

    std::vector<Profile> m_profiles;
    std::vector<std::vector<Pick>> m_picks; // per profile
    std::vector<PlanPickMark> m_marks;
    PlanCrs m_crs;
    SliceSettings m_settings;
    ArrayGeometrySettings m_geometry;
    const ChannelOrderTable* m_fallbackOrder = nullptr;
    double m_velocity = 0.1;
    std::string m_error;
};
