#pragma once
// PROFILE.qc.json at every stop of a measurement: the channels' health from
// the traces just stored (the same judgement `delva qc` makes), the loss
// counters of the measurement, and the positions' fix qualities and path.
// Shared by the GUI and `delva acquire`; runs before any stop hook installed
// earlier.

#include "CDELVA_Doc.h"
#include "MeasurementUi.h"
#include "QcProfileScan.h"
#include "QcRecord.h"
#include "QcTraceFollower.h"
#include "SessionContext.h"
#include "SettingsStore.h"

#include <chrono>
#include <memory>

#include <functional>
#include <utility>
#include <vector>

// The record of the stopped profile `set` (its files closed or flushed).
inline QcRecord BuildQcRecord(const CProfileSet& set, const AcquisitionStats& stats, const QcSettings& settings,
                              bool gpsPositions)
{
    const std::string base = set.profileFile("");
    const QcProfileScan scan = scanProfileQc(base, settings);
    QcRecord r;
    r.profile = set.profileName;
    r.samples = scan.samples;
    r.settings = settings;
    r.channels = scan.channels;
    r.lostMessages = stats.lostMessages;
    r.kernelDrops = stats.kernelDrops;
    r.droppedTraces = stats.droppedTraces;
    r.fillerTraces = stats.fillerTraces;
    r.sequenceGaps = stats.sequenceGaps;
    QcRecord positions;
    // Without a receiver the path is the wheel's; a time or keyboard trigger has none.
    const bool wheel = !set.profiles.empty() && set.profiles.front()->triggerMode == 0;
    if (addPositionQc(base, positions)) {
        if (gpsPositions || wheel)
            r.swathLength = positions.swathLength;
        if (gpsPositions) {
            r.positions = positions.positions;
            r.gpsQuality = positions.gpsQuality;
        }
    }
    return r;
}

// The alarms raised while measuring, for the record (the health strip's log).
using QcAlarmSource = std::function<std::vector<QcAlarm>()>;

// Writes the record at every stop; `gps` says whether a GPS positioned the
// profile. `written` (when given) receives each record written.
inline void InstallQcRecordAtStop(SessionContext& context, CDELVA_Doc& doc, MeasurementUi& ui, std::function<bool()> gps,
                                  std::function<void(const QcRecord&)> written = {}, QcAlarmSource alarms = {})
{
    auto previous = doc.stopHook();
    doc.setStopHook([&context, &doc, &ui, gps = std::move(gps), written = std::move(written),
                     alarms = std::move(alarms), previous = std::move(previous)](CProfileSet& set) {
        QcSettings settings;
        settings.read(context.store());
        QcRecord r = BuildQcRecord(set, doc.stats(), settings, gps && gps());
        if (alarms)
            r.alarms = alarms();
        const std::string path = qcRecordPath(set.profileFile(""));
        if (!writeQcRecord(path, r))
            ui.alert("Cannot write the QC record " + path);
        else if (written)
            written(r);
        if (previous)
            previous(set);
    });
}

// Keeps PROFILE.qc.json current while a profile is measured, so a crash still
// leaves a valid record: every `every`, the traces stored since the last time
// are judged and the record is replaced. Call tick() often from the thread that
// runs the storing pass; the stop hook above writes the final record.
class QcRecordWhileMeasuring {
public:
    using Clock = std::chrono::steady_clock;

    QcRecordWhileMeasuring(SessionContext& context, CDELVA_Doc& doc, std::chrono::milliseconds every = std::chrono::seconds(5))
        : m_context(context), m_doc(doc), m_every(every)
    {
    }

    void setAlarmSource(QcAlarmSource alarms) { m_alarms = std::move(alarms); }

    // True when it wrote the record.
    bool tick()
    {
        if (!m_doc.measuring()) {
            m_follower.reset();
            return false;
        }
        const auto now = Clock::now();
        const CProfileSet& set = m_doc.profiles();
        if (set.profiles.empty())
            return false;
        if (!m_follower || m_base != set.profileFile("")) {
            std::vector<std::string> paths;
            for (const auto& p : set.profiles)
                paths.push_back(p->rd3Path);
            m_settings = QcSettings{};
            m_settings.read(m_context.store());
            m_follower = std::make_unique<QcTraceFollower>(std::move(paths), set.profiles.front()->samples, m_settings);
            m_base = set.profileFile("");
            m_next = now + m_every;
            return false;
        }
        if (now < m_next)
            return false;
        m_next = now + m_every;
        m_follower->update();
        QcRecord r;
        r.profile = set.profileName;
        r.samples = set.profiles.front()->samples;
        r.settings = m_settings;
        r.channels = m_follower->results();
        const AcquisitionStats stats = m_doc.stats();
        r.lostMessages = stats.lostMessages;
        r.kernelDrops = stats.kernelDrops;
        r.droppedTraces = stats.droppedTraces;
        r.fillerTraces = stats.fillerTraces;
        r.sequenceGaps = stats.sequenceGaps;
        if (m_alarms)
            r.alarms = m_alarms();
        return writeQcRecord(qcRecordPath(m_base), r);
    }

private:
    SessionContext& m_context;
    CDELVA_Doc& m_doc;
    std::chrono::milliseconds m_every;
    QcAlarmSource m_alarms;
    QcSettings m_settings;
    std::unique_ptr<QcTraceFollower> m_follower;
    std::string m_base;
    Clock::time_point m_next{};
};
