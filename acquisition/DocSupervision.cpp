// The session between measurements: connecting the unit, the link's
// supervision and the remote panel, and the acquisition thread's messages.

#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "KV_Ethernet.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "ParameterFile.h"
#include "SessionContext.h"
#include "ThreadMessages.h"

#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {
// Firmware versions read below this value are reported after a connect, and only in remote-control
// mode; the comparison is a plain unsigned one.
constexpr std::uint32_t kFirmwareMinimum = 0x10010265;
} // namespace

// Connects under the link lock. Only on success does it call SendRepRate and AfterConnect, tell
// the panel, and check the firmware in remote mode. Returns false only when the connect itself
// fails.
bool CDELVA_Doc::ConnectUnit(bool reopen)
{
    bool ok;
    {
        std::lock_guard lock(m_shared.linkLock);
        // Only a return of 1 counts as connected. The lock covers just this call, so the later
        // steps run without it.
        ok = m_link.Connect(reopen) == 1;
    }
    if (!ok)
        return false;
    m_link.SendRepRate();
    m_link.AfterConnect();
    m_panel.connected();
    if (m_context.settings().remouteControlMode) {
        std::uint32_t fw = 0;
        // A failed firmware read (nonzero return) raises nothing. The warning is posted, so
        // HandleMessage shows the alert rather than this call.
        if (m_link.ReadFirmwareVersion(fw) == 0 && fw < kFirmwareMinimum)
            m_poster.post(msg::FirmwareTooOld);
    }
    return true;
}

// Each recognised bit beeps and posts its message. Both bits can be set at once, giving two beeps
// and the start message before the close-alerts one.
void CDELVA_Doc::reactToPanel(std::uint16_t flags)
{
    if (flags & 0x1000) {
        m_link.Beeper(3);
        m_poster.post(msg::RemoteStart);
    }
    if (flags & 0x0800) {
        m_link.Beeper(3);
        m_poster.post(msg::CloseAlerts);
    }
}

// While disconnected, it makes one automatic connect per set m_autoConnect and clears the flag
// first, so a failed try is not repeated on later ticks. Every tenth tick, outside a measurement,
// it checks the link under the lock and supervises the panel; the keep-alive goes out on that tick
// even while measuring. The other nine ticks only poll the panel flags, and only when the panel is
// ready, no measurement runs and remote control is on.
void CDELVA_Doc::LinkTick()
{
    if (!connected()) {
        if (m_autoConnect) {
            m_autoConnect = false;
            ConnectUnit(true);
        }
        return;
    }
    const bool remote = m_context.settings().remouteControlMode != 0;
    if (++m_ticks >= 10) {
        m_ticks = 0;
        if (!measuring()) {
            {
                std::lock_guard lock(m_shared.linkLock);
                m_link.setConnected(m_link.LinkCheck() == 0);
            }
            // connected() is read again because LinkCheck has just updated it.
            if (remote && connected()) {
                std::uint16_t flags = 0;
                if (m_link.ReadPanelFlags(flags) == 0) {
                    m_panel.supervise(flags);
                    if (m_panel.ready())
                        reactToPanel(flags);
                }
                // This is checked even when reading the flags failed, from the panel's stored
                // state word.
                if (m_panel.stateWord() & 0x0800)
                    m_link.Beeper(3);
            } else {
                // Outside remote mode, or when the check found the link lost, the lamp word is
                // cleared.
                m_panel.clearLampWord();
            }
        }
        m_link.KeepAlive();
        return;
    }
    if (m_panel.ready() && !measuring() && remote) {
        std::uint16_t flags = 0;
        if (m_link.ReadPanelFlags(flags) == 0)
            reactToPanel(flags);
    }
}

void CDELVA_Doc::HandleMessage(int id, std::intptr_t wParam, std::intptr_t lParam)
{
    const auto now = std::chrono::steady_clock::now();
    switch (id) {
    case msg::Counters: {
        // Counters within 500 ms of the last shown one are dropped, not summed.
        if (now - m_lastCountersShown <= 500ms)
            return;
        m_lastCountersShown = now;
        const std::int32_t n = traceCounter();
        const double interval = m_profiles.profiles.empty() ? 0.0 : m_profiles.profiles[0]->interval;
        char buf[64];
        // With the time trigger, n times countsPerTrace over 1024 gives seconds; e.g. n = 2048
        // with countsPerTrace 1 shows "2.00 s". Otherwise the traces (or the stored channel-zero
        // value in bidirectional mode) are multiplied by the first profile's interval, which is 0
        // without profiles, and converted to feet when metric is 0.
        if (m_params.triggerSource == TriggerTime)
            std::snprintf(buf, sizeof buf, "%.2f s", double(n) * m_params.countsPerTrace / 1024.0);
        else {
            double v = m_context.settings().bidirectionalMode ? channelZeroStored() * interval : n * interval;
            const bool feet = m_context.settings().metric == 0;
            if (feet)
                v /= kFootInMetres;
            std::snprintf(buf, sizeof buf, "%.2f %s", v, feet ? "ft" : "m");
        }
        m_paneText = buf;
        m_view->measurementPane(m_paneText);
        return;
    }
    case msg::Workload: {
        std::uint16_t w;
        {
            std::lock_guard lock(m_shared.workloadLock);
            w = m_shared.workload;
        }
        // Every workload message is summed, even the throttled ones, so the shown value is the
        // mean since the last display.
        m_workloadSum += w;
        ++m_workloadCount;
        if (now - m_lastWorkloadShown < 251ms)
            return;
        m_lastWorkloadShown = now;
        const std::uint64_t avg = m_workloadCount ? m_workloadSum / m_workloadCount : 0;
        m_workloadSum = 0;
        m_workloadCount = 0;
        const ParameterFile& pf = m_context.parameters();
        const bool time = m_params.triggerSource == TriggerTime;
        // E.g. a time trigger with interval 0.1 gives a divisor of 102.4, and a mean of 128 then
        // gives 1.25. A zero divisor yields 0 instead of a division.
        const float divisor = time ? float(pf.selectedSet().interval * 1024.0)
                                   : float(pf.selectedWheelEntry().calibration * pf.selectedSet().interval);
        m_workloadQuotient = divisor != 0.0f ? double(avg) / double(divisor) : 0.0;
        // Only in wheel-trigger mode does a quotient above 1.25 sound.
        if (!time && m_workloadQuotient > 1.25)
            m_ui.informationSound();
        m_view->workloadPane(m_workloadQuotient);
        return;
    }
    case msg::RemoteStop:
        m_link.Beeper(3);
        // A second stop during a stop closes the open alerts instead, which ends the stop-position
        // wait.
        if (m_stopping.load())
            m_ui.closeAlerts();
        else
            OnStop();
        return;
    case msg::RemoteMarker: {
        m_link.Beeper(3);
        // The marker lock guards the profiles' markers. Key 1's marker is placed at the current
        // position trace.
        std::lock_guard lock(m_shared.markerLock);
        m_profiles.AddMarker(1, m_profiles.positionTrace);
        return;
    }
    case msg::RemoteStart:
        RemoteStart();
        return;
    case msg::CloseAlerts:
        m_ui.closeAlerts();
        return;
    case msg::FirmwareTooOld:
        m_ui.beep(100, 100);
        m_ui.alert("Firmware in this Kaldor has to be updated. Otherwise this version of DELVASoft will not work "
                   "properly with Remote Control!");
        return;
    default:
        (void)wParam;
        (void)lParam;
        return;
    }
}
