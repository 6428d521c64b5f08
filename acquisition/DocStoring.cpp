// While measuring: the storing pass that moves the traces from the rings to
// the files (with fillers for missed traces), the keyboard trigger and the
// markers.

#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "DocText.h"
#include "KV_Ethernet.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "ParameterFile.h"
#include "SessionContext.h"

#include <algorithm>

namespace {
constexpr const char* kNoDataText =
    "Measurement Error! No contact with Control Unit. Check ethernet cable and battery. (code 01)";
constexpr const char* kEthernetText =
    "Measurement Error! Ethernet malfunction. Could be PC, Kaldor or Ethernet cable. (code 03 %d)";
constexpr const char* kModuleText =
    "Measurement Error! Module %d Error. Check antenna connection and the module. (code 05 %d %d)";
constexpr const char* kDiskFullText = "Write to disk Error: Disk is full!";
constexpr std::int16_t kFillerSample = 30000;
// Headers follow the data at most this many storing passes behind.
constexpr int kHeaderEveryPasses = 5;

using doc_text::format;
} // namespace

int CDELVA_Doc::FillerTracesBefore(std::int64_t position, std::uint32_t countsPerTrace, int stored)
{
    const std::int64_t cpt = std::max<std::uint32_t>(1, countsPerTrace);
    const std::int64_t first = cpt * (std::int64_t(stored) + 2);
    if (first > position)
        return 0;
    // A corrupt counter cannot make the file grow without bound.
    return int(std::min<std::int64_t>((position - first) / cpt + 1, 100000));
}

void CDELVA_Doc::StoringPass()
{
    bool reported = false;
    // The thread's result first: it ended the pass loop.
    if (m_shared.noData.exchange(false)) {
        measurementError(kNoDataText, ErrNoData, true);
        reported = true;
    } else if (const int code = m_shared.errorCode.exchange(0); code != 0) {
        measurementError(format(kEthernetText, code), ErrEthernet, true);
        reported = true;
    }

    // Module status: entries before an error are passed over; from the first
    // 12/212 on, every entry is reported.
    bool moduleError = false;
    while (m_link.TakeStatus() == 1) {
        const StatusEntry e = m_link.lastStatus();
        if (!moduleError && e.word2 != 12 && e.word2 != 212)
            continue;
        if (!moduleError) {
            moduleError = true;
            abortMeasurement();
            m_panel.busy();
            m_ui.beep(100, 100);
        }
        const std::string text = format(kModuleText, e.module + 1, e.word2, e.word3);
        if (m_lastError == 0) {
            m_lastError = ErrModule;
            m_lastErrorText = text;
        }
        ++m_errorsReported;
        m_ui.alert(text);
    }
    reported = reported || moduleError;

    if (!reported) {
        const bool fill = m_params.missedTraces && m_params.triggerSource != TriggerKeyboard;
        const std::uint32_t cpt = std::max<std::uint32_t>(1, m_params.countsPerTrace);
        bool diskFull = false;
        // The stop's pass is the last: a trace still waiting then never gets
        // its trace-number information.
        const bool last = !measuring();
        for (auto& up : m_profiles.profiles) {
            CProfile& p = *up;
            // Take the waiting traces out of the ring under the buffer lock,
            // then write them without it: a disk that stalls must hold up the
            // storing, never the acquisition thread that empties the link.
            std::size_t taken = 0;
            {
                std::lock_guard buffer(m_shared.bufferLock);
                CMeaBuf& buf = *p.buffer;
                int take = buf.Count();
                if (fill && !last) {
                    // Trace-number information comes in trace order: a trace
                    // still without it when a later one has it lost its message
                    // and is stored without placement. Those after the last
                    // placed one wait for theirs.
                    int placed = 0;
                    for (int i = 0; i < take; ++i)
                        if (buf.slot((buf.tail() + i) % buf.slots()).positionValid)
                            placed = i + 1;
                    take = placed;
                }
                for (; take > 0; --take) {
                    CTrace& slot = buf.tailSlot();
                    if (m_storeBatch.size() <= taken)
                        m_storeBatch.emplace_back(p.samples);
                    m_storeBatch[taken++] = slot; // the ring's memory stays the ring's
                    slot.clearStamps();
                    buf.Pop();
                }
            }
            if (taken == 0)
                continue;
            if (m_traceTap)
                m_traceTap(int(&up - m_profiles.profiles.data()), m_storeBatch.data(), int(taken), p.tracesStored);
            std::lock_guard window(m_shared.windowLock);
            if (!fill) {
                // No fillers to weave in: the whole batch in a few writes.
                std::size_t allowed = taken;
                if (m_traceLimit > 0)
                    allowed = std::min<std::size_t>(taken, std::size_t(std::max(0, m_traceLimit - p.tracesStored)));
                m_surplus += taken - allowed;
                if (p.StoreTraces(m_storeBatch.data(), int(allowed)) != int(allowed)) {
                    diskFull = true;
                    break;
                }
                continue;
            }
            for (std::size_t i = 0; i < taken && !diskFull; ++i) {
                const CTrace& trace = m_storeBatch[i];
                if (m_traceLimit > 0 && p.tracesStored >= m_traceLimit) {
                    ++m_surplus;
                    continue;
                }
                // Missed-traces mode: fillers for the traces the unit skipped.
                // A trace whose information was lost goes next, without any.
                const std::int64_t d = m_params.triggerSource == TriggerTime ? trace.positionB : trace.positionA;
                const int fillers = trace.positionValid ? FillerTracesBefore(d, cpt, p.tracesStored) : 0;
                if (!trace.positionValid)
                    ++m_unplaced;
                for (int f = 0; f < fillers && !diskFull; ++f) {
                    if (m_traceLimit > 0 && p.tracesStored >= m_traceLimit)
                        break;
                    CTrace filler(p.samples);
                    std::fill_n(filler.data(), p.samples, kFillerSample);
                    if (p.StoreTrace(filler) != 0)
                        diskFull = true;
                    else {
                        ++p.fillerTraces;
                        ++m_fillerStored;
                    }
                }
                if (diskFull)
                    break;
                if (p.StoreTrace(trace) != 0)
                    diskFull = true;
            }
            if (diskFull)
                break;
        }
        if (!diskFull && m_markerEvery > 0)
            markEvery();
        if (diskFull) {
            abortMeasurement();
            m_panel.busy();
            if (m_lastError == 0) {
                m_lastError = ErrDisk;
                m_lastErrorText = kDiskFullText;
            }
            ++m_errorsReported;
            m_ui.alert(kDiskFullText);
            reported = true;
        }
    }
    if (reported)
        endErrorReport();

    // Where the array stands, in traces.
    if (m_params.triggerSource == TriggerKeyboard || m_context.settings().bidirectionalMode) {
        const int shown = std::clamp(m_profiles.displayedChannel, 0, std::max(0, int(m_profiles.profiles.size()) - 1));
        m_profiles.positionTrace = m_profiles.profiles.empty() ? 0 : m_profiles.profiles[std::size_t(shown)]->tracesStored;
    } else {
        m_profiles.positionTrace = traceCounter();
    }

    // While measuring the files on disk stay readable: positions flushed every
    // pass, headers with the current counts every few passes.
    if (measuring()) {
        m_profiles.positions.Flush();
        if (++m_storingPasses % kHeaderEveryPasses == 0)
            writeHeaders();
    }
    if (m_storedHook)
        m_storedHook();
    m_view->refresh();
}

void CDELVA_Doc::KeyboardTrigger()
{
    if (!measuring() || m_params.triggerSource != TriggerKeyboard)
        return;
    if (m_thread.keyboardTrace(m_context.parameters().selectedSet().stacks) != 0) {
        m_ui.beep(300, 200);
        m_ui.errorBox("TRIGG can't return data!", "Error");
    }
}

void CDELVA_Doc::markEvery()
{
    // One marker per N traces of channel 0's file, each at its own trace,
    // however many traces one pass stored.
    if (m_profiles.profiles.empty())
        return;
    const std::int64_t stored = m_profiles.profiles.front()->tracesStored;
    std::lock_guard lock(m_shared.markerLock);
    for (; m_nextEveryMarker <= stored; m_nextEveryMarker += m_markerEvery)
        m_profiles.AddMarker(1, int(m_nextEveryMarker));
}

void CDELVA_Doc::AddMarker(int key)
{
    if (!measuring() || !m_markers.active(key))
        return;
    const int trace = m_params.triggerSource == TriggerKeyboard ? m_view->selectedTrace() : m_profiles.positionTrace;
    std::lock_guard lock(m_shared.markerLock);
    m_profiles.AddMarker(key, trace);
}
