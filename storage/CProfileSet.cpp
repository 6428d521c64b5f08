/*
 * Manages the per-channel CProfile objects of one measurement. CreateChannels builds them from a
 * template for recording, OpenExisting reads them back from disk, and CloseAll closes them
 * together with the position and marker files. Both openers first close whatever was open and
 * empty `profiles`, then set folder and profileName, which profileFile and markerPath join into
 * the paths of the files that sit beside the data. OpenExisting checks header counts before any
 * allocation and puts the reason for a failure in openError. Disagreements and RepairFiles report
 * and correct channels whose header and trace file disagree, and isOpen decides whether CloseAll
 * touches the channel files.
 */
#include "CProfileSet.h"

#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ProjectFile.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

// Closes without deleting, so the files of an open measurement stay on disk.
CProfileSet::~CProfileSet() { CloseAll(false); }

std::string CProfileSet::profileFile(const std::string& extension) const
{
    // For folder "/d" and profileName "P", ".cfa" gives "/d/P.cfa"; an empty extension gives the
    // bare base "/d/P", which is what the position files are given.
    return (fs::path(folder) / (profileName + extension)).string();
}

std::string CProfileSet::markerPath() const { return profileFile(".mrk"); }

std::string CProfileSet::profileNameOf(const std::string& channelPath)
{
    std::string name = fs::path(channelPath).stem().string();
    const auto u = name.rfind('_');
    // A stem without any underscore is returned whole.
    if (u != std::string::npos)
        name.resize(u);
    return name;
}

int CProfileSet::CreateChannels(const CProfile& templ, const ChannelOrderTable* order, ProjectFile* project,
                                const CSequenceTables* sequences)
{
    // Returns before anything is closed, so a template without channels leaves the current set as
    // it was.
    if (templ.channels < 1)
        return 7;
    // Only the channel files: the position and counter files of the new
    // profile are created before its channels and stay open.
    for (auto& p : profiles)
        p->CloseDataFile();
    isOpen = false;
    Clear();
    // The stem of the template path is taken whole here, while OpenExisting cuts it with
    // profileNameOf.
    const fs::path base(templ.rd3Path);
    folder = base.parent_path().string();
    profileName = base.stem().string();
    for (int i = 0; i < templ.channels; ++i) {
        // Each channel starts as a copy of the template; its index is set before its names are
        // made from rd3Path.
        auto p = std::make_unique<CProfile>(templ);
        p->channelIndex = i;
        p->MakeChannelNames(templ.rd3Path, false);
        p->MakeHeaderPath();
        p->configuration = order ? order->channelName(i) : std::string();
        profiles.push_back(std::move(p));
        // On the first failed create, every channel made so far is closed and dropped, leaving the
        // set empty with isOpen false.
        if (profiles.back()->CreateDataFile() != 0) {
            for (auto& q : profiles)
                q->CloseDataFile();
            Clear();
            return 5;
        }
    }
    channels = templ.channels;
    samples = profiles.front()->samples;
    displayedChannel = 0;
    isOpen = true;

    // Each of these steps runs only when its argument is given, and their results do not change
    // the 0 returned.
    if (project)
        project->AddSwath((fs::path(folder) / profileName).string());
    if (sequences)
        sequences->SaveTables(profileFile(".cfa"));
    if (order)
        order->SaveOrder(profileFile(".cfb"));
    return 0;
}

int CProfileSet::OpenExisting(const std::string& path, ChannelOrderTable* order)
{
    // Everything open is closed before anything is read, so a failed open leaves no profile open.
    CloseAll(false);
    openWarning.clear();
    openError.clear();
    // The extension is replaced, so a .rad path opens the same profile as its .rd3.
    std::string rd3 = fs::path(path).replace_extension(".rd3").string();
    // With an error_code, exists reports false instead of throwing, and the message tells an
    // absent file from one that could not be read.
    const auto missing = [this](const std::string& file) {
        std::error_code ec;
        const fs::path f(file);
        openError = fs::exists(f, ec) ? f.filename().string() + " cannot be read" : f.filename().string() + " is missing";
    };
    // Channel 0 is opened first; its header decides the channel count and the sample count every
    // later channel is built with.
    auto first = std::make_unique<CProfile>(0, rd3, 2048);
    if (first->OpenDataFile() != 0) {
        missing(first->rd3Path);
        Clear();
        return 5;
    }
    // A header from disk decides how much is allocated below: refuse counts no
    // measurement can have instead of trying to allocate them.
    const auto samplesOk = [](const CProfile& p) { return p.samples >= 1 && p.samples <= 65535; };
    const auto badHeader = [this](const CProfile& p) {
        std::error_code ec;
        if (!fs::exists(p.radPath, ec))
            openError = fs::path(p.radPath).filename().string() + " is missing";
        else
            openError = fs::path(p.radPath).filename().string() + " is no profile header (SAMPLES or CHANNELS out of range)";
    };
    // Accepts 1 to kMaxChannels (72) channels and 1 to 65535 samples.
    if (first->channels < 1 || first->channels > kMaxChannels || !samplesOk(*first)) {
        badHeader(*first);
        Clear();
        return 5;
    }
    channels = first->channels;
    samples = first->samples;
    profiles.push_back(std::move(first));
    // When any later channel fails, every channel read so far is discarded and 5 is returned with
    // openError set.
    for (int i = 1; i < channels; ++i) {
        auto p = std::make_unique<CProfile>(i, rd3, samples);
        profiles.push_back(std::move(p));
        // Each channel reads its own header, and its sample count sizes every
        // trace that channel loads.
        CProfile& c = *profiles.back();
        if (c.OpenDataFile() != 0) {
            missing(c.rd3Path);
            CloseAll(false);
            return 5;
        }
        if (!samplesOk(c)) {
            badHeader(c);
            CloseAll(false);
            return 5;
        }
    }
    // A profile cut short by a crash or a full disk: the whole traces on disk
    // are used; the files stay as they are.
    for (const Disagreement& d : Disagreements()) {
        const CProfile& p = *profiles[static_cast<std::size_t>(d.channel)];
        openWarning += (openWarning.empty() ? "" : "\n") + p.TraceCountText(d.check) + ".";
    }
    if (order) {
        // The order table takes each channel's name from its header.
        for (int i = 0; i < channels; ++i)
            order->setChannelName(i, profiles[i]->configuration);
    }
    folder = fs::path(rd3).parent_path().string();
    // Cut at the last underscore, so the set's base name is shared by every channel file.
    profileName = profileNameOf(rd3);
    positions.OpenPositions(profileFile(""));
    displayedChannel = 0;
    isOpen = true;
    return 0;
}

// Only inconsistent channels are listed; an empty vector means every channel agrees.
std::vector<CProfileSet::Disagreement> CProfileSet::Disagreements() const
{
    std::vector<Disagreement> out;
    for (const auto& p : profiles) {
        const CProfile::TraceCountCheck c = p->CheckTraceCount();
        if (!c.consistent())
            out.push_back({p->channelIndex, c});
    }
    return out;
}

bool CProfileSet::RepairFiles(std::string& report)
{
    report.clear();
    bool ok = true;
    // Every channel is tried even after one fails; `ok` is false when any channel or the position
    // conversion could not be corrected.
    for (auto& p : profiles) {
        bool fixed = true;
        const std::string w = p->RepairTraceCount(&fixed);
        if (!w.empty())
            report += (report.empty() ? "" : "\n") + w;
        ok = ok && fixed;
    }
    // The position conversion runs only once a profile name is set by an open or create.
    if (!profileName.empty()) {
        std::string converted;
        const int r = positions.ConvertLegacyPositions(profileFile(""), converted);
        if (!converted.empty())
            report += (report.empty() ? "" : "\n") + converted;
        ok = ok && r == 0;
    }
    // Cleared even when something failed, as the report now holds what was found.
    openWarning.clear();
    return ok;
}

// Works without an open set; when channel 0's header is absent, unreadable or out of range, only
// channel 0's two files are checked.
std::vector<std::string> CProfileSet::MissingChannelFiles(const std::string& channelPath)
{
    std::vector<std::string> out;
    const std::string rd3 = fs::path(channelPath).replace_extension(".rd3").string();
    CProfile first(0, rd3, 0);
    std::error_code ec;
    int count = 1;
    if (fs::exists(first.radPath, ec) && first.ReadHeader() == 0 && first.channels >= 1 &&
        first.channels <= kMaxChannels)
        count = first.channels;
    for (int i = 0; i < count; ++i) {
        CProfile c(i, rd3, 0);
        for (const std::string& f : {c.rd3Path, c.radPath})
            if (!fs::is_regular_file(f, ec))
                out.push_back(f);
    }
    return out;
}

int CProfileSet::WriteHeaders()
{
    // Keeps the first nonzero code; later channels are still written.
    int result = 0;
    for (auto& p : profiles) {
        const int r = p->WriteHeader(HeaderPerChannel);
        if (r != 0 && result == 0)
            result = r;
    }
    return result;
}

void CProfileSet::CloseAll(bool deleteFiles)
{
    // Channel files are closed, and deleted, only when the set is open; the position and marker
    // files are handled either way.
    if (isOpen) {
        isOpen = false;
        for (auto& p : profiles) {
            p->CloseDataFile();
            if (deleteFiles) {
                std::error_code ec;
                fs::remove(p->rd3Path, ec);
                fs::remove(p->radPath, ec);
            }
        }
    }
    // Deletion needs a profile name; without one the position files are only closed.
    if (deleteFiles && !profileName.empty())
        positions.DeletePositionFiles(profileFile(""));
    else
        positions.ClosePositionFiles();
    Clear();
    // Closing with true also empties the marker list.
    markers.CloseMarkerFile(true);
}

void CProfileSet::Clear() { profiles.clear(); }

void CProfileSet::PrepareForStart(double actualInterval)
{
    // Each channel's ring is emptied and its interval set, so headers written later carry the
    // interval in use.
    for (auto& p : profiles) {
        p->buffer->Reset();
        p->interval = actualInterval;
    }
}

int CProfileSet::TraceSpread() const
{
    // The largest minus the smallest tracesStored over the channels: 100, 98 and 101 give 3; no
    // channels or equal counts give 0.
    if (profiles.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(profiles.begin(), profiles.end(),
        [](const auto& a, const auto& b) { return a->tracesStored < b->tracesStored; });
    return (*hi)->tracesStored - (*lo)->tracesStored;
}
