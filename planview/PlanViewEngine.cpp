/*
 * A worker thread, started in the constructor, runs run(). It waits on m_wake for a wanted
 * recompute or live pass and does one at a time, with the recompute first. Setters write under
 * m_lock, raise a flag and wake it. recompute slices the stored files with SliceSurvey and can be
 * cancelled through m_cancel. The follower adds the measured profile's new traces to the same
 * mosaic through a ProfileSlicer. Each change ends in publish(), which builds a snapshot from the
 * worker-only state, swaps it in under the lock and then calls the handler.
 */
#include "PlanViewEngine.h"

#include "CProfileSet.h"
#include "ProfilePositions.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The read buffer in readLive holds this many traces of the set's sample count.
constexpr int kLiveBlock = 1024; // traces per channel and read while following
}

namespace {
const char* const kNoStoredProfile = "No stored profile in this project yet.";
} // namespace

// The follower's state for one measured profile. It lives from the first pass until the file
// changes or a recompute drops it, and it is opened only once its set is on disk and placed.
struct PlanViewEngine::Live {
    std::string file;
    std::unique_ptr<CProfileSet> set;
    std::unique_ptr<ProfileSlicer> slicer;
    // 1-based and starting at 1, so trace k is read at offset k - 1.
    std::vector<int> next; // next trace number per channel
    // The position records already given to the slicer; each pass sends only those after them.
    std::size_t positionsSeen = 0;
    std::string base;
    int lastTrace = 0;
    bool opened = false;
    std::string error;
    std::string note; // why it is not placed yet
};

// m_thread is the last member, so every other member is built before run() starts using them.
PlanViewEngine::PlanViewEngine() : m_thread([this] { run(); }) {}

PlanViewEngine::~PlanViewEngine()
{
    {
        std::lock_guard g(m_lock);
        m_stop = true;
        // m_cancel stops a recompute under way at its next progress callback, so the join below
        // does not wait for a whole survey.
        m_cancel = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PlanViewEngine::setChangedHandler(std::function<void()> f)
{
    std::lock_guard g(m_lock);
    m_changed = std::move(f);
}

void PlanViewEngine::setSurvey(std::vector<std::string> files, const SliceSettings& settings,
                               const ArrayGeometrySettings& geometry)
{
    {
        std::lock_guard g(m_lock);
        m_files = std::move(files);
        m_settings = settings;
        m_geometry = geometry;
        m_window.measure = settings.measure;
        m_recomputeWanted = true;
        // Makes a running SliceSurvey's progress callback return false; run clears it before the
        // next recompute starts.
        m_cancel = true;
    }
    m_wake.notify_all();
}

void PlanViewEngine::setWindow(const SliceWindow& w)
{
    {
        std::lock_guard g(m_lock);
        m_window = w;
        m_recomputeWanted = true;
        m_cancel = true;
    }
    m_wake.notify_all();
}

SliceWindow PlanViewEngine::window() const
{
    std::lock_guard g(m_lock);
    return m_window;
}

void PlanViewEngine::setLiveProfile(const std::string& file, bool receiver)
{
    {
        std::lock_guard g(m_lock);
        // The same file again is ignored, so repeated calls do not restart the follower.
        if (file == m_liveFile)
            return;
        m_liveFile = file;
        m_liveReceiver = receiver && !file.empty();
        m_liveWanted = true;
    }
    m_wake.notify_all();
}

void PlanViewEngine::storedPass()
{
    {
        std::lock_guard g(m_lock);
        // With no live file and no follower there is nothing to read. With a follower but a
        // cleared file, the pass lets followLive end it.
        if (m_liveFile.empty() && !m_live)
            return;
        m_liveWanted = true;
    }
    m_wake.notify_all();
}

PlanViewSnapshot PlanViewEngine::snapshot() const
{
    std::lock_guard g(m_lock);
    return m_snapshot;
}

void PlanViewEngine::waitIdle()
{
    std::unique_lock g(m_lock);
    m_idle.wait(g, [this] { return m_stop || (!m_working && !m_recomputeWanted && !m_liveWanted); });
}

void PlanViewEngine::run()
{
    std::unique_lock g(m_lock);
    for (;;) {
        const auto ready = [this] { return m_stop || m_recomputeWanted || m_liveWanted; };
        if (m_liveDirty) {
            // With followed traces waiting, the wait ends by m_nextLivePublish; a timeout without
            // new work publishes them.
            if (!m_wake.wait_until(g, m_nextLivePublish, ready)) {
                g.unlock();
                publishLive();
                g.lock();
                continue;
            }
        } else {
            m_wake.wait(g, ready);
        }
        if (m_stop)
            break;
        m_working = true;
        // A recompute goes first; a live request stays set and is handled on the next loop.
        if (m_recomputeWanted) {
            m_recomputeWanted = false;
            m_cancel = false;
            g.unlock();
            recompute();
            g.lock();
            // A recompute starts the measured profile over in the new window.
            if (m_live || !m_liveFile.empty()) {
                // The follower's slicer was built for the old window. Dropping it makes the next
                // pass open the profile again and read it from trace 1.
                m_live.reset();
                m_liveWanted = true;
            }
        } else if (m_liveWanted) {
            m_liveWanted = false;
            g.unlock();
            followLive();
            g.lock();
        }
        m_working = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

void PlanViewEngine::recompute()
{
    std::vector<std::string> files;
    SliceSettings settings;
    ArrayGeometrySettings geometry;
    SliceWindow window;
    std::string live;
    {
        std::lock_guard g(m_lock);
        files = m_files;
        settings = m_settings;
        geometry = m_geometry;
        window = m_window;
        live = m_liveFile;
    }
    // The profile being measured comes in through its follower.
    if (!live.empty())
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const std::string& f) {
                                       // Matched by profile name and folder, so any channel file
                                       // of the live profile removes all of its channel files.
                                       return CProfileSet::profileNameOf(f) == CProfileSet::profileNameOf(live) &&
                                              fs::path(f).parent_path() == fs::path(live).parent_path();
                                   }),
                    files.end());
    if (files.empty()) {
        m_crs = PlanCrs {};
        m_swaths.clear();
        m_values = 0;
        m_mosaic.reset();
        // When a live profile will fill the view, the empty-survey message is left out.
        m_message = live.empty() ? kNoStoredProfile : "";
        publish();
        return;
    }
    m_busy = true;
    m_progress = 0.0;
    SurveySliceResult r = SliceSurvey(files, window, settings, geometry, [this](double f) {
        m_progress = f;
        return !m_cancel.load();
    });
    m_busy = false;
    // A cancelled recompute keeps the previous mosaic and snapshot. Whoever cancelled also set
    // m_recomputeWanted, so run starts the newer one.
    if (r.cancelled)
        return;
    m_progress = 1.0;
    m_crs = r.crs;
    m_swaths = std::move(r.swaths);
    m_values = r.traceValues;
    m_mosaic = std::move(r.mosaic);
    m_message = r.ok ? std::string() : r.error;
    if (r.ok)
        for (const std::string& n : r.notes)
            m_message += (m_message.empty() ? "" : "\n") + n;
    publish();
}

void PlanViewEngine::followLive()
{
    std::string file;
    SliceSettings settings;
    ArrayGeometrySettings geometry;
    SliceWindow window;
    bool receiver = false;
    {
        std::lock_guard g(m_lock);
        file = m_liveFile;
        receiver = m_liveReceiver;
        settings = m_settings;
        geometry = m_geometry;
        window = m_window;
    }
    // The live file changed or was cleared: the old profile gets a last read, then endLive flushes
    // it and adds it to the survey.
    if (m_live && m_live->file != file) {
        // What the stop's pass still wrote, then the profile joins the survey.
        readLive();
        endLive();
    }
    if (file.empty())
        return;
    if (!m_live) {
        m_live = std::make_unique<Live>();
        m_live->file = file;
    }
    Live& l = *m_live;
    if (!l.opened) {
        auto set = std::make_unique<CProfileSet>();
        // opened stays false, but the retry waits for the next storedPass, because nothing here
        // raises m_liveWanted.
        if (set->OpenExisting(file) != 0 || set->profiles.empty() || set->samples <= 0)
            return; // not on disk yet: the next pass tries again
        PlanCrs crs = m_crs;
        PlanGeoref geo = SliceGeorefOf(*set, geometry, settings.wheel, crs);
        if (geo.source() == PlanGeoref::Source::None)
            return; // no fix yet: the next pass looks again
        // Laid out by the wheel before the receiver's first fix reached a
        // trace, the profile would stay there for good.
        if (receiver && geo.source() == PlanGeoref::Source::Wheel) {
            if (l.note.empty()) {
                l.note = "waiting for the first position on a trace";
                publish();
            }
            return;
        }
        // Set before the validity check, so a profile with an invalid georef is not tried again.
        // Its error then shows in every snapshot, and readLive skips it because it has no slicer.
        l.opened = true;
        l.note.clear();
        if (m_message == kNoStoredProfile)
            m_message.clear(); // it is there now
        if (!geo.valid()) {
            l.error = geo.error();
            publish();
            return;
        }
        const CProfile& p0 = *set->profiles.front();
        const double sampleNs = p0.frequencySteps * p0.systemCalibration * 1000.0;
        // m_crs is replaced only once the profile is accepted.
        m_crs = crs;
        if (!m_mosaic)
            m_mosaic = std::make_unique<SliceMosaic>(settings.cell, SliceReach(geo));
        l.base = set->profileFile("");
        l.positionsSeen = set->positions.positions.size();
        l.slicer = std::make_unique<ProfileSlicer>(std::move(geo), int(set->profiles.size()), set->samples, sampleNs,
                                                   window, ProfileSlicer::kLiveCalibration);
        l.next.assign(set->profiles.size(), 1);
        l.set = std::move(set);
    }
    readLive();
    // A snapshot copies the whole raster: while following, at most one every
    // 20 times its own cost, so a large survey does not eat the worker's core.
    if (std::chrono::steady_clock::now() < m_nextLivePublish) {
        m_liveDirty = true; // the worker publishes when the time comes
        return;
    }
    publishLive();
}

void PlanViewEngine::publishLive()
{
    const auto now = std::chrono::steady_clock::now();
    publish();
    m_liveDirty = false;
    const auto cost = std::chrono::steady_clock::now() - now;
    // Example: a 30 ms publish puts the next one 600 ms later; below 10 ms the 200 ms floor holds.
    m_nextLivePublish = now + std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(200), cost * 20);
}

void PlanViewEngine::readLive()
{
    if (!m_live || !m_live->slicer || !m_mosaic)
        return;
    Live& l = *m_live;
    // Positions attached since the last pass.
    ProfilePositions pp;
    // Only a successful read with more records than already seen passes the tail on.
    if (pp.ReadPositionFile(l.base) == 0 && pp.positions.size() > l.positionsSeen) {
        l.slicer->addPositions(std::vector<PositionRecord>(pp.positions.begin() + std::ptrdiff_t(l.positionsSeen),
                                                           pp.positions.end()));
        l.positionsSeen = pp.positions.size();
    }
    // Whole traces on disk beyond those already read.
    std::vector<std::int16_t> block(std::size_t(kLiveBlock) * std::size_t(l.set->samples));
    const std::uintmax_t traceBytes = std::uintmax_t(l.set->samples) * 2;
    for (std::size_t c = 0; c < l.set->profiles.size(); ++c) {
        const CProfile& p = *l.set->profiles[c];
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(p.rd3Path, ec);
        // The block is sized by the set's sample count, so a channel with a different count is
        // skipped.
        if (ec || p.samples != l.set->samples)
            continue;
        // Only whole traces count. Example: 512 samples make 1024 bytes per trace, so a 5000-byte
        // file holds 4 traces and the partial one waits.
        const int onDisk = int(size / traceBytes);
        while (l.next[c] <= onDisk) {
            const int want = std::min(kLiveBlock, onDisk - l.next[c] + 1);
            const int got = p.ReadTraces(l.next[c] - 1, want, block.data());
            // A short or failed read stops this channel until the next pass.
            if (got <= 0)
                break;
            l.slicer->addTraces(int(c), l.next[c], block.data(), got);
            l.next[c] += got;
        }
        l.lastTrace = std::max(l.lastTrace, l.next[c] - 1);
    }
    // A non-final flush keeps traces beyond the last fix pending.
    m_values += l.slicer->flush(*m_mosaic, false);
}

void PlanViewEngine::endLive()
{
    if (!m_live)
        return;
    if (m_live->slicer && m_mosaic) {
        // The final flush calibrates the channels still waiting and places or drops everything
        // pending.
        m_values += m_live->slicer->flush(*m_mosaic, true);
        SliceSwath s = SwathOf(m_live->slicer->georef(), m_live->lastTrace);
        s.name = CProfileSet::profileNameOf(m_live->file);
        s.channelFile = m_live->file;
        m_swaths.push_back(std::move(s));
        std::lock_guard g(m_lock);
        // Added once, so a later recompute slices it with the stored profiles.
        if (std::find(m_files.begin(), m_files.end(), m_live->file) == m_files.end())
            m_files.push_back(m_live->file);
    }
    m_live.reset();
    publish();
}

void PlanViewEngine::publish()
{
    PlanViewSnapshot s;
    s.crs = m_crs;
    s.swaths = m_swaths;
    s.message = m_message;
    s.traceValues = m_values;
    if (m_mosaic && !m_mosaic->empty()) {
        std::string error;
        if (m_mosaic->raster(s.raster, m_settings.maxCells, error))
            s.scale = RobustScale(s.raster);
        else
            s.message = error;
    }
    if (m_live && m_live->slicer && m_live->lastTrace > 0) {
        const PlanGeoref& g = m_live->slicer->georef();
        // The array marker sits at the last trace read, or at the last placed trace if that comes
        // earlier.
        const double t = std::min(double(m_live->lastTrace), g.lastPlaced());
        if (g.placed(t)) {
            s.arrayKnown = true;
            s.array = g.reference(t);
            s.heading = g.heading(t);
            SliceSwath sw = SwathOf(g, int(t));
            sw.name = CProfileSet::profileNameOf(m_live->file);
            sw.channelFile = m_live->file;
            s.swaths.push_back(std::move(sw));
        }
    }
    // Why the profile being measured does not show (yet), whatever else is there.
    if (m_live && !(m_live->error.empty() && m_live->note.empty()))
        s.message = CProfileSet::profileNameOf(m_live->file) + ": " + (m_live->error.empty() ? m_live->note : m_live->error);
    std::function<void()> changed;
    {
        std::lock_guard g(m_lock);
        // Increases on every publish, so a reader can tell a new snapshot from one it has already
        // seen.
        s.generation = m_snapshot.generation + 1;
        m_snapshot = std::move(s);
        changed = m_changed;
    }
    // Called outside the lock, so the handler can call snapshot() without deadlocking on m_lock.
    if (changed)
        changed();
}
