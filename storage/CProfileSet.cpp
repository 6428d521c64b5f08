#include "CProfileSet.h"

#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ProjectFile.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

CProfileSet::~CProfileSet() { CloseAll(false); }

std::string CProfileSet::profileFile(const std::string& extension) const
{
    return (fs::path(folder) / (profileName + extension)).string();
}

std::string CProfileSet::markerPath() const { return profileFile(".mrk"); }

std::string CProfileSet::profileNameOf(const std::string& channelPath)
{
    std::string name = fs::path(channelPath).stem().string();
    const auto u = name.rfind('_');
    if (u != std::string::npos)
        name.resize(u);
    return name;
}

int CProfileSet::CreateChannels(const CProfile& templ, const ChannelOrderTable* order, ProjectFile* project,
                                const CSequenceTables* sequences)
{
    if (templ.channels < 1)
        return 7;
    // Only the channel files: the position and counter files of the new
    // profile are created before its channels and stay open.
    for (auto& p : profiles)
        p->CloseDataFile();
    isOpen = false;
    Clear();
    const fs::path base(templ.rd3Path);
    folder = base.parent_path().string();
    profileName = base.stem().string();
    for (int i = 0; i < templ.channels; ++i) {
        auto p = std::make_unique<CProfile>(templ);
        p->channelIndex = i;
        p->MakeChannelNames(templ.rd3Path, false);
        p->MakeHeaderPath();
        p->configuration = order ? order->channelName(i) : std::string();
        profiles.push_back(std::move(p));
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
    CloseAll(false);
    openWarning.clear();
    std::string rd3 = fs::path(path).replace_extension(".rd3").string();
    auto first = std::make_unique<CProfile>(0, rd3, 2048);
    if (first->OpenDataFile() != 0) {
        Clear();
        return 5;
    }
    // A header from disk decides how much is allocated below: refuse counts no
    // measurement can have instead of trying to allocate them.
    const auto samplesOk = [](const CProfile& p) { return p.samples >= 1 && p.samples <= 65535; };
    if (first->channels < 1 || first->channels > kMaxChannels || !samplesOk(*first)) {
        Clear();
        return 5;
    }
    channels = first->channels;
    samples = first->samples;
    profiles.push_back(std::move(first));
    for (int i = 1; i < channels; ++i) {
        auto p = std::make_unique<CProfile>(i, rd3, samples);
        profiles.push_back(std::move(p));
        // Each channel reads its own header, and its sample count sizes every
        // trace that channel loads.
        if (profiles.back()->OpenDataFile() != 0 || !samplesOk(*profiles.back())) {
            CloseAll(false);
            return 5;
        }
    }
    // A profile cut short by a crash or a full disk: use what is on disk.
    for (auto& p : profiles) {
        const std::string w = p->RepairTraceCount();
        if (!w.empty())
            openWarning += (openWarning.empty() ? "" : "\n") + w;
    }
    if (order) {
        for (int i = 0; i < channels; ++i)
            order->setChannelName(i, profiles[i]->configuration);
    }
    folder = fs::path(rd3).parent_path().string();
    profileName = profileNameOf(rd3);
    positions.OpenPositions(profileFile(""));
    displayedChannel = 0;
    isOpen = true;
    return 0;
}

int CProfileSet::WriteHeaders()
{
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
    if (deleteFiles && !profileName.empty())
        positions.DeletePositionFiles(profileFile(""));
    else
        positions.ClosePositionFiles();
    Clear();
    markers.CloseMarkerFile(true);
}

void CProfileSet::Clear() { profiles.clear(); }

void CProfileSet::PrepareForStart(double actualInterval)
{
    for (auto& p : profiles) {
        p->buffer->Reset();
        p->interval = actualInterval;
    }
}

int CProfileSet::TraceSpread() const
{
    if (profiles.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(profiles.begin(), profiles.end(),
        [](const auto& a, const auto& b) { return a->tracesStored < b->tracesStored; });
    return (*hi)->tracesStored - (*lo)->tracesStored;
}
