/*
 * Holds, for each profile of a survey, its georeferencing and the picks from its pick file, and
 * turns those picks into marks at channel places in the survey's plane. setSurvey loads profiles,
 * keeping those already known when the system, wheel settings and geometry are unchanged. refresh
 * rereads pick files whose modification time, size or inode changed and rebuilds m_marks. markAt
 * and targetAt find a mark or a trace near a plan point. Every edit goes through change, which
 * opens a PickLayer on the profile, applies one edit and forces a full refresh, so mark indices
 * taken before an edit no longer hold.
 */
#include "PlanPicks.h"

#include "CProfileSet.h"
#include "FormatExport.h"
#include "PickLayer.h"
#include "ProfileGeoref.h"
#include "SurveySlice.h"
#include "TraceSlice.h"
#include "ProfileSlicer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace {

double distance(PlanPoint a, PlanPoint b) { return std::hypot(a.east - b.east, a.north - b.north); }

} // namespace

void PlanPicks::setSurvey(const std::vector<std::string>& files, const PlanCrs& crs, const SliceSettings& settings,
                          const ArrayGeometrySettings& geometry)
{
    // A georef depends on the system, wheel settings and geometry, so loaded profiles are kept
    // only while all three are unchanged.
    const bool same = crs == m_crs && settings.wheel == m_settings.wheel && geometry == m_geometry;
    bool sameList = same && files.size() == m_profiles.size();
    for (std::size_t i = 0; sameList && i < files.size(); ++i)
        sameList = files[i] == m_profiles[i].channelFile && !m_profiles[i].base.empty();
    if (sameList) {
        refresh();
        return;
    }
    std::vector<Profile> next;
    for (const std::string& f : files) {
        const auto known = std::find_if(m_profiles.begin(), m_profiles.end(),
                                        [&](const Profile& p) { return p.channelFile == f; });
        // A kept profile brings its georef, trace counts and pick-file stamps along.
        if (same && known != m_profiles.end()) {
            next.push_back(std::move(*known));
            continue;
        }
        Profile p;
        p.channelFile = f;
        next.push_back(std::move(p));
    }
    m_crs = crs;
    m_settings = settings;
    m_geometry = geometry;
    m_profiles = std::move(next);
    // Only profiles without a base are loaded. One that fails keeps an empty base and its problem
    // text, so the next setSurvey tries it again.
    for (Profile& p : m_profiles)
        if (p.base.empty() && !load(p))
            p.georef = PlanGeoref();
    // Forced, so every pick file is read after the list has changed.
    refresh(true);
}

bool PlanPicks::load(Profile& p) const
{
    CProfileSet set;
    if (set.OpenExisting(p.channelFile) != 0 || set.profiles.empty()) {
        p.problem = CProfileSet::profileNameOf(p.channelFile) + ": " +
                    (set.openError.empty() ? std::string("cannot be opened") : set.openError);
        return false;
    }
    p.base = set.profileFile("");
    p.name = CProfileSet::profileNameOf(p.channelFile);
    // SliceGeorefOf may change the system it is given, so it gets a copy. A profile in another
    // system stays loaded and its picks are read, but it gets no marks.
    PlanCrs crs = m_crs;
    p.georef = SliceGeorefOf(set, m_geometry, m_settings.wheel, crs);
    if (!(crs == m_crs))
        p.georef = PlanGeoref(); // another system than the mosaic's: not placed
    p.traces.clear();
    for (const auto& c : set.profiles)
        p.traces.push_back(c ? c->tracesStored : 0);
    p.samples = set.samples;
    const CProfile& c0 = *set.profiles.front();
    p.sampleNs = c0.frequencySteps * c0.systemCalibration * 1000.0;
    set.CloseAll(false);
    return true;
}

bool PlanPicks::readPicks(Profile& p, std::vector<Pick>& out)
{
    out.clear();
    const std::string path = PickFile::pathOf(p.base);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Zero stamps match what refresh computes for a missing file, so the file is not looked at
        // again until it appears.
        p.stampTime = p.stampSize = p.stampInode = 0;
        p.problem.clear();
        return true; // no pick yet
    }
    p.stampTime = std::int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    p.stampSize = std::int64_t(st.st_size);
    p.stampInode = std::int64_t(st.st_ino);
    PickFile f;
    // The stamps are already updated, so a broken file is not reread until it changes; out stays
    // empty, so that profile's marks disappear.
    if (!f.read(path)) {
        p.problem = f.error;
        return false;
    }
    p.problem.clear();
    out = std::move(f.picks);
    return true;
}

bool PlanPicks::refresh(bool force)
{
    // A change in the profile count also counts as a change.
    bool changed = force || m_picks.size() != m_profiles.size();
    m_picks.resize(m_profiles.size());
    for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        Profile& p = m_profiles[i];
        // An unloaded profile keeps whatever its m_picks entry held.
        if (p.base.empty())
            continue;
        if (!force) {
            struct stat st {};
            const bool there = ::stat(PickFile::pathOf(p.base).c_str(), &st) == 0;
            const std::int64_t time = there ? std::int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : 0;
            const std::int64_t size = there ? std::int64_t(st.st_size) : 0;
            const std::int64_t inode = there ? std::int64_t(st.st_ino) : 0;
            if (time == p.stampTime && size == p.stampSize && inode == p.stampInode)
                continue;
        }
        std::vector<Pick> picks;
        readPicks(p, picks);
        // A file that was touched but holds the same picks costs a read, not a rebuild of the
        // marks.
        if (picks != m_picks[i]) {
            m_picks[i] = std::move(picks);
            changed = true;
        }
    }
    if (!changed)
        return false;
    // Marks are rebuilt for every profile; only a valid georef and a placed trace give a mark, and
    // callers use positions in this list as mark indices.
    m_marks.clear();
    for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        const PlanGeoref& g = m_profiles[i].georef;
        if (!g.valid())
            continue;
        for (const Pick& pick : m_picks[i])
            if (g.placed(pick.trace))
                m_marks.push_back({i, pick, g.channel(pick.channel, pick.trace)});
    }
    return true;
}

std::string PlanPicks::problems() const
{
    std::string out;
    for (const Profile& p : m_profiles)
        if (!p.problem.empty())
            out += (out.empty() ? "" : "\n") + p.problem;
    return out;
}

std::optional<std::size_t> PlanPicks::markAt(PlanPoint p, double radius) const
{
    std::optional<std::size_t> best;
    double bestDistance = radius;
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
        const double d = distance(m_marks[i].at, p);
        // The bound is inclusive, and on a tie the later mark wins.
        if (d <= bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

std::optional<PlanPickTarget> PlanPicks::targetAt(PlanPoint p, double reach, std::optional<std::size_t> only) const
{
    std::optional<PlanPickTarget> best;
    double bestDistance = std::numeric_limits<double>::max();
    std::vector<PlanPoint> places;
    for (std::size_t i = 0; i < m_profiles.size(); ++i) {
        if (only && *only != i)
            continue;
        const Profile& prof = m_profiles[i];
        const PlanGeoref& g = prof.georef;
        if (!g.valid() || prof.traces.empty())
            continue;
        // Channels are limited by both the stored trace counts and the geometry.
        const int channels = int(std::min(prof.traces.size(), g.geometry().channels().size()));
        const int last = *std::max_element(prof.traces.begin(), prof.traces.end());
        const auto scan = [&](int from, int to, int step, PlanPickTarget& found, double& nearest) {
            for (int t = std::max(from, 1); t <= std::min(to, last); t += step) {
                if (!g.placed(t))
                    continue;
                g.channels(t, places);
                for (int c = 0; c < channels; ++c) {
                    // A channel with fewer stored traces is skipped past its own end.
                    if (t > prof.traces[std::size_t(c)])
                        continue;
                    const double d = distance(places[std::size_t(c)], p);
                    if (d < nearest) {
                        nearest = d;
                        found = {i, t, c, places[std::size_t(c)], d};
                    }
                }
            }
        };
        // Coarse along the whole profile, then every trace around the nearest.
        const int step = std::max(1, last / 500);
        PlanPickTarget found;
        double nearest = std::numeric_limits<double>::max();
        scan(1, last, step, found, nearest);
        // No trace of this profile is placed.
        if (nearest == std::numeric_limits<double>::max())
            continue;
        if (step > 1)
            scan(found.trace - step, found.trace + step, 1, found, nearest);
        // Only a trace within reach counts; across profiles the nearest one wins.
        if (nearest <= reach && nearest < bestDistance) {
            bestDistance = nearest;
            best = found;
        }
    }
    return best;
}

int PlanPicks::sampleAt(const PlanPickTarget& t, double ns) const
{
    if (t.profile >= m_profiles.size())
        return 0;
    const Profile& p = m_profiles[t.profile];
    if (p.samples <= 0)
        return 0;
    int zero = 0;
    CProfileSet set;
    // Time zero comes from the channel's first kTimeZeroTraces traces. A channel whose sample
    // count differs from the profile's, or one that cannot be read, leaves time zero at 0.
    if (set.OpenExisting(p.channelFile) == 0 && t.channel >= 0 && t.channel < int(set.profiles.size())) {
        const CProfile& c = *set.profiles[std::size_t(t.channel)];
        const int count = std::min(ProfileSlicer::kTimeZeroTraces, int(c.tracesStored));
        std::vector<std::int16_t> early(std::size_t(std::max(count, 0)) * std::size_t(p.samples));
        const int got = count > 0 && c.samples == p.samples ? c.ReadTraces(0, count, early.data()) : 0;
        if (got > 0)
            zero = findTimeZero(early.data(), got, p.samples);
    }
    set.CloseAll(false);
    // For example, with 0.1 ns per sample, 12.34 ns gives an offset of 123 samples; the result is
    // clamped to 0..samples-1.
    const int offset = p.sampleNs > 0 ? int(std::lround(ns / p.sampleNs)) : 0;
    return std::clamp(zero + offset, 0, p.samples - 1);
}

template <class Edit>
bool PlanPicks::change(std::size_t profile, Edit edit)
{
    // An unloaded profile has no pick file to edit.
    if (profile >= m_profiles.size() || m_profiles[profile].base.empty()) {
        m_error = "The profile is not part of the plan view.";
        return false;
    }
    const Profile& prof = m_profiles[profile];
    std::vector<PickLayer::ChannelSize> sizes;
    // One size per channel: its stored traces, with the profile's sample count.
    for (int n : prof.traces)
        sizes.push_back({n, prof.samples});
    PickLayer layer;
    // A file that cannot be read leaves the layer refusing every change with its reason.
    layer.open(prof.base, std::move(sizes));
    {
        // Time, depth and coordinates as the radargram fills them.
        const ArrayGeometrySettings geometry = m_geometry;
        // Copies are captured, so the placer does not depend on this object's members.
        const ChannelOrderTable* fallback = m_fallbackOrder;
        const double velocity = m_velocity;
        const std::string file = prof.channelFile;
        layer.setPlacer([file, geometry, fallback, velocity](Pick& pick) {
            CProfileSet set;
            if (set.OpenExisting(file) != 0 || pick.channel < 0 || pick.channel >= int(set.profiles.size()))
                return;
            const ProfileGeoref geo = GeorefOfProfile(set, fallback, geometry);
            PlacePickInProfile(pick, *set.profiles[std::size_t(pick.channel)], geo, velocity);
            set.CloseAll(false);
        });
    }
    // On failure the layer's own reason becomes m_error.
    const bool ok = edit(layer);
    m_error = ok ? std::string() : layer.error();
    // Forced even after a failure, so m_marks reflects the file as it now stands.
    refresh(true);
    return ok;
}

bool PlanPicks::add(const PlanPickTarget& t, int sample, const std::string& code, const std::string& note)
{
    return change(t.profile, [&](PickLayer& l) { return l.add(t.trace, sample, t.channel, code, note); });
}

bool PlanPicks::move(std::size_t mark, const PlanPickTarget& to)
{
    if (mark >= m_marks.size()) {
        m_error = "No such pick.";
        return false;
    }
    // Copied, because the refresh inside change rebuilds m_marks.
    const PlanPickMark m = m_marks[mark];
    if (to.profile != m.profile) {
        m_error = "A pick moves within its own profile.";
        return false;
    }
    // The pick keeps its sample; only its trace and channel change.
    return change(m.profile, [&](PickLayer& l) { return l.move(m.pick, to.trace, m.pick.sample, to.channel); });
}

bool PlanPicks::remove(std::size_t mark)
{
    if (mark >= m_marks.size()) {
        m_error = "No such pick.";
        return false;
    }
    const PlanPickMark m = m_marks[mark];
    // The pick's own fields identify it in the layer, not the mark index.
    return change(m.profile, [&](PickLayer& l) { return l.remove(m.pick); });
}
