// The stop, the abort after an error and the restart: the stream read to
// its end, the end position, the files closed and the profile opened again.

#include "CDELVA_Doc.h"

#include "KV_Ethernet.h"
#include "KaldorProtocol.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "ParameterFile.h"
#include "PositionCapture.h"
#include "SessionContext.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// After the stop: how long (in 5 ms polls) the unit may take to answer once
// its stream is over.
constexpr int kEndOfStreamPolls = 1000;
} // namespace

void CDELVA_Doc::drainRing()
{
    // The unit answers the stop after its last data frames, but the link stops
    // waiting for that answer after a tenth of a second: a unit behind with its
    // triggers, or a capture behind with the frames, then had data on the way
    // that was never read, and no counter saw it. A command's answer comes
    // after everything the unit sent before it, so a link check answered here
    // means the whole stream is in. Its wait runs beside the draining, which
    // keeps the sample ring from filling up meanwhile.
    if (m_params.triggerSource == TriggerKeyboard)
        return;
    std::atomic<bool> answered{false}, done{false};
    std::thread barrier([&] {
        answered = m_link.Command(kv::CmdLinkCheck, 0, 0, 0, 0, 0, 0, kEndOfStreamPolls) == 0;
        done = true;
    });
    m_measuring = true;
    int r = 0;
    while (r <= 0) {
        const bool last = done.load();
        if (m_link.ring().HasData())
            r = m_thread.pass();
        if (last)
            break;
        if (!m_link.ring().HasData())
            std::this_thread::sleep_for(2ms);
    }
    barrier.join();
    m_measuring = false;
    if (r > 0)
        m_shared.errorCode = r;
    m_streamEnded = answered.load();
}

bool CDELVA_Doc::OnStop()
{
    if (!measuring()) {
        m_link.RemoteStartAnswer(100, 10);
        m_remoteStartActive = false;
        return false;
    }
    m_stopping = true;
    m_endPosition = EndPosition::None;
    PositionCapture capture(m_ui, *m_positions, m_panel);
    const auto how = capture.captureStop(
        traceInterval(),
        [this] {
            std::lock_guard lock(m_shared.bufferLock);
            const int received = m_profiles.profiles.empty() ? 0 : m_profiles.profiles.front()->tracesReceived;
            // Traces past the limit are never stored: their positions belong
            // to the last trace kept.
            return m_traceLimit > 0 ? std::min(received, m_traceLimit) : received;
        },
        // A storing pass while the stop waits may end the measurement with an
        // error; the abort has closed the profile then.
        [this] { return !measuring(); });
    if (how == PositionCapture::Stop::Aborted || !measuring()) {
        m_stopping = false;
        return false;
    }
    if (how == PositionCapture::Stop::Continue) {
        m_stopping = false;
        return false;
    }
    if (m_params.triggerSource != TriggerKeyboard)
        m_link.StopAcquisition();
    m_measuring = false;
    m_context.setMeasuring(false);
    m_thread.join();
    drainRing();
    m_stopping = false;
    m_panel.stateType(1);

    StoringPass();

    if (how == PositionCapture::Stop::EndPoint) {
        // Only with the distance trigger do the stored traces measure a
        // distance; a time interval would put the end that many metres off.
        const bool wheelDistance = m_params.triggerSource == TriggerDistance;
        const double wheel = channelZeroStored() * (m_profiles.profiles.empty() ? 0.0 : m_profiles.profiles[0]->interval);
        std::optional<PositionRecord> p;
        if (wheelDistance)
            p = PositionCapture::endPoint(m_profiles.positions.positions, m_positions->accumulatedDistance(), wheel,
                                          channelZeroStored());
        if (p) {
            m_profiles.positions.AppendPosition(*p);
            m_profiles.positions.positions.push_back(*p);
            m_endPosition = EndPosition::Computed;
        } else {
            if (wheelDistance)
                alert(PositionCapture::kEndPointMessage);
            m_endPosition = m_positions->closingPosition(channelZeroStored()) >= -1.0 ? EndPosition::LastFix
                                                                                      : EndPosition::None;
        }
    } else if (m_positions->active()) {
        // The last stored trace gets the position just read, even when the
        // receiver has sent nothing new since.
        m_positions->closingPosition(channelZeroStored());
        m_endPosition = EndPosition::Measured;
    }

    m_positions->closeOutput(false);
    if (const std::string failed = writeHeaders(); !failed.empty())
        alert(failed);
    if (!m_positions->active() && !m_profiles.profiles.empty())
        m_profiles.positions.WheelPositions(channelZeroStored(), m_profiles.profiles[0]->interval,
                                            m_profiles.markers.markers());
    m_profiles.positions.ClosePositionFiles();
    m_profiles.CloseMarkerFile(false);

    if (m_stopHook)
        m_stopHook(m_profiles);

    const std::string reopen = (fs::path(m_context.currentDir()) / (m_profileName + "_A000.rd3")).string();
    m_profiles.CloseAll(false);
    rememberMeasuring({});
    if (m_profiles.OpenExisting(reopen, nullptr) != 0) {
        alert("Open Files Error");
    } else {
        m_profiles.ReadMarkerFile();
        if (!m_profiles.openWarning.empty())
            alert("The stored files disagree with their headers:\n" + m_profiles.openWarning);
    }
    m_panel.stateType(2);
    m_view->refresh();
    m_view->swathsChanged();
    m_link.RemoteStartAnswer(100, 10);
    m_remoteStartActive = false;
    return true;
}

void CDELVA_Doc::abortMeasurement()
{
    if (!measuring())
        return;
    if (m_params.triggerSource != TriggerKeyboard)
        m_link.StopAcquisition();
    m_measuring = false;
    m_context.setMeasuring(false);
    m_thread.join();
    // A stop waiting for its position has nothing left to wait for.
    if (m_stopping.load())
        m_ui.closeAlerts();
    m_positions->closeOutput(false);
    writeHeaders();
    rememberMeasuring({});
    m_profiles.positions.ClosePositionFiles();
    // The marker file is closed with the rest so that it is complete on disk.
    m_profiles.CloseMarkerFile(false);
    m_profiles.CloseAll(false);
    m_view->swathsChanged();
}

void CDELVA_Doc::Restart()
{
    const bool yes = m_ui.question("Pressing \"YES\" or \"Enter\" means that the data acquisition will be stopped "
                                   "and all related data files will be permanently erased!",
                                   "Are you sure that you want to restart this measurement?");
    if (!yes)
        return;
    if (measuring()) {
        if (m_params.triggerSource != TriggerKeyboard)
            m_link.StopAcquisition();
        m_measuring = false;
        m_context.setMeasuring(false);
        m_thread.join();
        std::this_thread::sleep_for(1s);
        const std::string base = (fs::path(m_context.currentDir()) / m_profileName).string();
        m_profiles.CloseMarkerFile(true);
        m_profiles.CloseAll(true);
        std::error_code ec;
        for (const char* ext : {".cfa", ".cfb", ".mrk"})
            fs::remove(base + ext, ec);
        m_profiles.positions.DeletePositionFiles(base);
        m_positions->closeOutput(true);
        m_project.RemoveLastSwath();
        m_view->swathsChanged();
    }
    m_profiles.Clear();
    m_profileName.clear();
    m_view->setTitle({});
    m_view->redraw(1);
}
