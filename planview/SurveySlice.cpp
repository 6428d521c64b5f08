/*
 * Builds one slice mosaic from stored profiles. SliceProfilesOf turns a project or profile path
 * into channel files. SliceSurvey opens each file, georeferences it with SliceGeorefOf, feeds its
 * traces block by block through a ProfileSlicer into one shared SliceMosaic, and keeps a SwathOf
 * outline per profile. The first profile that georeferences fixes res.crs, and later profiles are
 * placed in that same system. A profile that fails is skipped with a note; the whole call fails
 * only when no profile is sliced or the mosaic stays empty.
 */
#include "SurveySlice.h"

#include "CProfileSet.h"
#include "CSequenceTables.h"
#include "FileNumbers.h"
#include "ChannelOrderTable.h"
#include "LocalCentreFile.h"
#include "ProfileSlicer.h"
#include "ProjectFile.h"
#include "SlicingExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The result keeps the leading dot and is lower-cased, so ".RD3" and ".rd3" compare equal; the
// unsigned char parameter keeps std::tolower's argument in range for bytes above 127.
std::string lowerExt(const fs::path& p)
{
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

constexpr int kReadBlock = 512; // traces per channel and read

// Used only in SliceSurvey's window error message, with one decimal as "%.1f" gives.
std::string numberText(double v) { return filenum::format("%.1f", v); }

} // namespace

// The path is made absolute so that parent_path() names a real folder even for a bare relative
// file name. Only a .delva path is read and can fail. Any other path returns true without touching
// the disk, and opening the file is left to SliceSurvey. For example, "survey/P01" becomes
// ".../survey/P01_A000.rd3", while "P01_A003.RAD" is kept as is.
bool SliceProfilesOf(const std::string& path, std::vector<std::string>& files, std::string& error)
{
    files.clear();
    const fs::path p = fs::absolute(path);
    const std::string ext = lowerExt(p);
    // Each swath name listed in the project becomes FOLDER/NAME_A000.rd3 beside the project file.
    // A ReadProject result of -2 is reported as a missing "SWATHS:" line, and any other non-zero
    // result as a file that cannot be opened.
    if (ext == ".delva") {
        ProjectFile pf;
        const int r = pf.ReadProject(p.string());
        if (r != 0) {
            error = p.string() + (r == -2 ? " is not a project file (no \"SWATHS:\" line)" : " cannot be opened");
            return false;
        }
        for (const std::string& n : pf.swathNames())
            files.push_back((p.parent_path() / (n + "_A000.rd3")).string());
        if (files.empty()) {
            error = p.string() + " lists no profiles";
            return false;
        }
        return true;
    }
    files.push_back(ext == ".rd3" || ext == ".rad" ? p.string() : p.string() + "_A000.rd3");
    return true;
}

double ChannelSpacing(const ArrayGeometry& g)
{
    std::vector<double> across;
    for (const ChannelPlace& c : g.channels())
        across.push_back(c.right);
    std::sort(across.begin(), across.end());
    std::vector<double> gaps;
    // Channels within 1 mm of each other across the array, such as staggered rows at the same
    // lateral place, add no zero gap. With channels at 0, 0, 0.1 and 0.2 m the gaps are 0.1 and
    // 0.1, giving 0.1.
    for (std::size_t i = 1; i < across.size(); ++i)
        if (across[i] - across[i - 1] > 1e-3)
            gaps.push_back(across[i] - across[i - 1]);
    if (gaps.empty())
        return g.settings().elementSpacing;
    // For an even count, nth_element at size/2 gives the upper of the two middle gaps. Gaps {0.08,
    // 0.1, 0.12, 0.3} give index 2, which is 0.12.
    auto mid = gaps.begin() + std::ptrdiff_t(gaps.size() / 2);
    std::nth_element(gaps.begin(), mid, gaps.end());
    return *mid;
}

double SliceReach(const PlanGeoref& g)
{
    const double spacing = ChannelSpacing(g.geometry());
    // A negative trace step clamps to 0. For a spacing of 0.08 m and a step of 0.02 m the reach is
    // hypot(0.04, 0.01) ≈ 0.041 m; a step of 0.5 m clamps to 0.08 and gives ≈ 0.057 m.
    const double along = std::clamp(g.traceStep(), 0.0, spacing);
    return std::hypot(spacing / 2, along / 2);
}

PlanGeoref SliceGeorefOf(const CProfileSet& set, const ArrayGeometrySettings& geometry, const WheelLine& wheel,
                         PlanCrs& crs)
{
    // When the profile supplies no channel order, `none`, an order table sized to the channel
    // count, is used instead. ArrayGeometry is built while `own` and `none` are still in scope,
    // since `order` may point at `own`.
    const int channels = int(set.profiles.size());
    ChannelOrderTable own;
    const ChannelOrderTable* order = ProfileChannelOrder(set, own, nullptr);
    CSequenceTables tables;
    tables.LoadTables(set.profileFile(".cfa"));
    ChannelOrderTable none;
    none.setChannelCount(channels);
    const ArrayGeometry g(tables, order ? *order : none, geometry, channels);

    LocalCentre centre;
    localcentre::Read((fs::path(set.folder) / localcentre::kFileName).string(), centre);
    const CProfile* first = set.profiles.empty() ? nullptr : set.profiles.front().get();
    // Positions count as distance-triggered only when the first channel has triggerMode 0 and a
    // positive interval.
    const bool distance = first && first->triggerMode == 0 && first->interval > 0;
    const double interval = first ? first->interval : 0.0;
    const std::vector<PositionRecord>& pos = set.positions.positions;
    // The system is chosen only while crs is None. A caller that passes the survey's system
    // therefore keeps every profile in it.
    if (crs.kind == PlanCrs::Kind::None)
        crs = PlanGeoref::crsFor(PlanGeoref::sourceOf(pos, distance), centre);
    return PlanGeoref(pos, centre, g, crs, distance, interval, wheel);
}

SliceSwath SwathOf(const PlanGeoref& g, int lastTrace, int samples)
{
    SliceSwath s;
    // An invalid georeference or a lastTrace below 1 yields an empty swath with halfWidth 0.
    if (!g.valid() || lastTrace < 1)
        return s;
    const ArrayGeometry& geo = g.geometry();
    const double lo = geo.leftmost(), hi = geo.rightmost();
    // The strip is never narrower than 0.1 m in total, even for a single channel.
    s.halfWidth = std::max(0.05, (hi - lo) / 2);
    // The outline follows the channels, which may sit ahead of or behind the
    // reference point the positions give.
    double ahead = 0.0;
    for (const ChannelPlace& c : geo.channels())
        ahead += c.forward;
    if (!geo.channels().empty())
        ahead /= double(geo.channels().size());
    // The step is about lastTrace/samples traces, with samples below 2 treated as 2. For lastTrace
    // 1000 and samples 200 the step is 5, visiting 1, 6, … 996 and then 1000 through the clamp
    // below. For lastTrace 100 the step is 1.
    const int step = std::max(1, lastTrace / std::max(samples, 2));
    for (int t = 1;; t += step) {
        t = std::min(t, lastTrace);
        // Unplaced traces add nothing, so traces, left, right and centre stay the same length and
        // index together.
        if (g.placed(t)) {
            const double h = g.heading(t);
            const PlanPoint ref = g.reference(t);
            // Forward is (sin h, cos h) in east/north and right is (cos h, −sin h), so h = 0 faces
            // north with right pointing east. lo and hi are lateral offsets to the right, and a
            // negative lo lies left of the reference.
            const PlanPoint r{ref.east + ahead * std::sin(h), ref.north + ahead * std::cos(h)};
            const double re = std::cos(h), rn = -std::sin(h);
            s.traces.push_back(t);
            s.left.push_back({r.east + lo * re, r.north + lo * rn});
            s.right.push_back({r.east + hi * re, r.north + hi * rn});
            s.centre.push_back({r.east + (lo + hi) / 2 * re, r.north + (lo + hi) / 2 * rn});
        }
        if (t == lastTrace)
            break;
    }
    return s;
}

SurveySliceResult SliceSurvey(const std::vector<std::string>& files, const SliceWindow& window,
                              const SliceSettings& settings, const ArrayGeometrySettings& geometry,
                              const SliceProgress& progress)
{
    SurveySliceResult res;
    // Written as !(cell > 0) so that NaN is rejected too.
    if (!(settings.cell > 0) || !std::isfinite(settings.cell)) {
        res.error = "the cell size must be above 0";
        return res;
    }
    if (!std::isfinite(window.fromNs) || !std::isfinite(window.toNs) || window.toNs <= window.fromNs) {
        res.error = "the time window must end after it begins";
        return res;
    }
    int outside = 0;
    double reach = 0;
    for (std::size_t fi = 0; fi < files.size(); ++fi) {
        const std::string name = CProfileSet::profileNameOf(files[fi]);
        CProfileSet set;
        if (set.OpenExisting(files[fi]) != 0) {
            res.notes.push_back(name + ": " + (set.openError.empty() ? "cannot be opened" : set.openError));
            continue;
        }
        if (set.profiles.empty() || set.samples <= 0) {
            res.notes.push_back(name + ": no channels");
            continue;
        }
        // A copy is used so that a profile that fails to georeference cannot change the survey's
        // system; the copy is committed only once the georeference is valid.
        PlanCrs crs = res.crs;
        PlanGeoref geo = SliceGeorefOf(set, geometry, settings.wheel, crs);
        if (!geo.valid()) {
            res.notes.push_back(name + ": left out, " + geo.error());
            continue;
        }
        res.crs = crs;
        // The mosaic is created once, with the cell size and the reach of the first profile that
        // georeferences. Every later profile is binned with that same reach.
        if (!res.mosaic)
            res.mosaic = std::make_unique<SliceMosaic>(settings.cell, SliceReach(geo));
        const CProfile& p0 = *set.profiles.front();
        const double sampleNs = p0.frequencySteps * p0.systemCalibration * 1000.0;
        // A zero, negative or NaN product fails this test.
        if (!(sampleNs > 0)) {
            res.notes.push_back(name + ": left out, its header gives no sampling interval");
            continue;
        }
        const int channels = int(set.profiles.size());
        // The block loop runs to the longest channel. A shorter channel is skipped once `want`
        // drops to 0 or below.
        int traces = 0;
        for (const auto& p : set.profiles)
            traces = std::max(traces, p->tracesStored);
        SliceSwath swath = SwathOf(geo, traces);
        swath.name = name;
        swath.channelFile = files[fi];
        ProfileSlicer slicer(std::move(geo), channels, set.samples, sampleNs, window);
        // One buffer of kReadBlock traces × samples values is reused for every channel and block.
        // A channel whose sample count differs from the set's is never read into it.
        std::vector<std::int16_t> block(std::size_t(kReadBlock) * std::size_t(set.samples));
        // Trace numbers start at 1, while ReadTraces takes a 0-based start: the block with first =
        // 513 reads from index 512.
        for (int first = 1; first <= traces; first += kReadBlock) {
            for (int c = 0; c < channels; ++c) {
                const CProfile& p = *set.profiles[std::size_t(c)];
                const int want = std::min(kReadBlock, p.tracesStored - (first - 1));
                if (want <= 0 || p.samples != set.samples)
                    continue;
                const int got = p.ReadTraces(first - 1, want, block.data());
                slicer.addTraces(c, first, block.data(), got);
            }
            // After every block across all channels, the slicer flushes with false; the last call
            // after the loop passes true.
            res.traceValues += slicer.flush(*res.mosaic, false);
            if (progress) {
                // With 3 files, fi = 1, first = 513 and 2000 traces: inProfile = 1024/2000 =
                // 0.512, and the fraction is (1 + 0.512)/3 ≈ 0.504. On cancel the partly filled
                // mosaic stays in res, but ok stays false.
                const double inProfile = std::min(1.0, double(first - 1 + kReadBlock) / traces);
                if (!progress((double(fi) + inProfile) / double(files.size()))) {
                    res.cancelled = true;
                    res.error = "cancelled";
                    return res;
                }
            }
        }
        res.traceValues += slicer.flush(*res.mosaic, true);
        // The slicer counts channel values, and dividing with rounding up turns them into traces:
        // 10 values over 4 channels is (10 + 3)/4 = 3 traces.
        if (const long long unplaced = slicer.unplacedValues(); unplaced > 0 && channels > 0)
            res.notes.push_back(name + ": " + std::to_string((unplaced + channels - 1) / channels) +
                                " traces without a position left out (after its last fix)");
        res.swaths.push_back(std::move(swath));
        outside += slicer.channelsOutsideWindow();
        reach = std::max(reach, slicer.reachNs());
        ++res.profiles;
    }
    if (res.profiles == 0) {
        // With a single file, its own note becomes the error. With several files, each note
        // follows on an indented line. An empty file list gives only the generic text.
        res.error = files.size() == 1 && !res.notes.empty() ? res.notes.front() : "no profile could be sliced";
        if (files.size() > 1)
            for (const std::string& n : res.notes)
                res.error += "\n  " + n;
        res.mosaic.reset();
        return res;
    }
    if (!res.mosaic || res.mosaic->empty()) {
        // If any channel fell outside the window, the error cites the window and the latest time
        // any profile reached; otherwise the traces had no position.
        if (outside > 0)
            res.error = "the window " + numberText(window.fromNs) + " to " + numberText(window.toNs) +
                        " ns lies outside the traces (they reach " + numberText(reach) + " ns after time zero)";
        else
            res.error = "no trace has a position";
        return res;
    }
    res.ok = true;
    // The final report ignores the callback's answer, since the work is already done.
    if (progress)
        progress(1.0);
    return res;
}
