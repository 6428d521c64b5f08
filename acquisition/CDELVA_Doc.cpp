// The session's construction and state. Its sequences live beside it in the
// Doc*.cpp files: start, stop, storing, supervision, alerts and profiles.

#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "KV_Ethernet.h"
#include "MeasurementView.h"
#include "ParameterFile.h"
#include "ProfileNaming.h"
#include "SessionContext.h"
#include "SettingsStore.h"
#include "SlicingExport.h"

#include <algorithm>

namespace {
// Stands in when no view is set, so m_view is never null.
MeasurementView g_noView;
} // namespace

// The panel and thread take references to m_shared, m_profiles, m_measuring and m_stopping. Those
// members are declared before m_panel and m_thread, so they are constructed first.
CDELVA_Doc::CDELVA_Doc(SessionContext& context, KV_Ethernet& link, MeasurementUi& ui, MessagePoster& poster)
    : m_context(context), m_link(link), m_ui(ui), m_poster(poster), m_view(&g_noView), m_positions(&m_noPositions),
      m_panel(link, m_shared.panelLock),
      m_thread(link, m_profiles, m_shared, poster, &m_noPositions, m_measuring, m_stopping)
{
    m_markers.read(context.store());
}

CDELVA_Doc::~CDELVA_Doc()
{
    // Clearing measuring ends run's loop after its current pass. The join can wait that long, for
    // example about 510 ms for an empty ring.
    m_measuring = false;
    m_thread.join();
}

void CDELVA_Doc::setView(MeasurementView* v) { m_view = v ? v : &g_noView; }

void CDELVA_Doc::setPositionSource(PositionSource* s)
{
    // A null source is replaced by the null source so the thread can call active() without a
    // check.
    m_positions = s ? s : &m_noPositions;
    m_thread.setPositionSource(m_positions);
}

bool CDELVA_Doc::connected() const { return m_link.isConnected(); }

std::int32_t CDELVA_Doc::traceCounter()
{
    std::lock_guard lock(m_shared.counterLock);
    return m_shared.traceCounter;
}

std::string CDELVA_Doc::NextProfileName(const std::string& folder, const std::string& projectName)
{
    return NextFreeProfileName(folder, projectName);
}

std::string CDELVA_Doc::exportFolder() const
{
    return ExportFolderOf(m_context.currentDir().string(), m_context.settings().defaultFileName);
}

double CDELVA_Doc::traceInterval() const { return m_context.parameters().selectedSet().interval; }

int CDELVA_Doc::channelZeroStored() const
{
    return m_profiles.profiles.empty() ? 0 : m_profiles.profiles.front()->tracesStored;
}

bool CDELVA_Doc::traceLimitReached() const
{
    // Returns true only when every channel has stored at least the limit. A limit of 0 or less, or
    // no profiles, gives false.
    if (m_traceLimit <= 0 || m_profiles.profiles.empty())
        return false;
    for (const auto& p : m_profiles.profiles)
        if (p->tracesStored < m_traceLimit)
            return false;
    return true;
}

AcquisitionStats CDELVA_Doc::stats() const
{
    AcquisitionStats s;
    // Every link counter is taken as a difference from its value at start, so the stats cover this
    // measurement only.
    const auto now = m_link.receiveCounters();
    const auto& a = m_receiveAtStart;
    s.lostMessages = (now.lostFragments - a.lostFragments) + (now.orphanFragments - a.orphanFragments) +
                     (now.incompleteMessages - a.incompleteMessages) + (now.ringOverflows - a.ringOverflows) +
                     (m_link.ring().badLengthMessages() - m_badLengthAtStart);
    s.sequenceGaps = now.sequenceGaps - a.sequenceGaps;
    // A message lost whole (its only fragment) shows only as a jump in the
    // message numbers.
    s.lostMessages += now.missingMessages - a.missingMessages;
    s.kernelDrops = m_link.kernelDrops() - m_kernelDropsAtStart;
    s.droppedTraces = m_shared.droppedTraces.load();
    s.ignoredTraces = m_shared.ignoredMessages.load();
    s.fillerTraces = m_fillerStored;
    s.unplacedTraces = m_unplaced;
    s.streamEnded = m_streamEnded;
    s.lostTraceNumbers = m_shared.lostTraceNumbers.load();
    s.errors = m_errorsReported;
    return s;
}
