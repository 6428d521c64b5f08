/*
 * Connects the document to a SurveyHealth. The trace tap, installed by the constructor and removed
 * by the destructor, passes each trace to addTrace. tick pushes loss counters, speed, GPS fix and
 * free disk space before calling SurveyHealth::tick. Both paths first call follow, which starts
 * the health over when a measurement starts or its profile changes.
 */
#include "SurveyHealthFeed.h"

#include "CDELVA_Doc.h"
#include "CTrace.h"

#include <filesystem>

SurveyHealthFeed::SurveyHealthFeed(CDELVA_Doc& doc, const SettingsStore& store) : m_doc(doc), m_store(store)
{
    m_doc.setTraceTap([this](int channel, const CTrace* traces, int count, int storedBefore) {
        onTraces(channel, traces, count, storedBefore);
    });
}

SurveyHealthFeed::~SurveyHealthFeed() { m_doc.setTraceTap({}); }

double SurveyHealthFeed::seconds(Clock::time_point t) const
{
    return std::chrono::duration<double>(t - m_epoch).count();
}

void SurveyHealthFeed::follow(double now)
{
    if (!m_doc.measuring()) {
        m_wasMeasuring = false;
        return;
    }
    if (m_doc.profiles().profiles.empty())
        return;
    const bool started = !m_wasMeasuring;
    m_wasMeasuring = true;
    // A restart may measure under the same name again: its files are new.
    const CProfile* first = m_doc.profiles().profiles.front().get();
    // Comparing the first profile object as well catches a restart under the same name.
    if (!started && m_doc.profileName() == m_profile && first == m_first)
        return;
    m_first = first;
    m_profile = m_doc.profileName();
    m_folder = std::filesystem::path(m_doc.profiles().profiles.front()->rd3Path).parent_path().string();
    QcSettings qc;
    qc.read(m_store);
    HealthLimits limits;
    limits.read(m_store);
    SurveyHealth fresh(qc, limits);
    m_health = std::move(fresh);
    m_health.reset(int(m_doc.profiles().profiles.size()), now);
    // Set far in the past, so the next tick reads the disk at once.
    m_lastDisk = -1e9;
}

void SurveyHealthFeed::onTraces(int channel, const CTrace* traces, int count, int storedBefore)
{
    const double now = seconds(Clock::now());
    follow(now);
    // Filler traces the pass weaves in go before a trace: its number is at least this.
    for (int i = 0; i < count; ++i)
        m_health.addTrace(channel, traces[i].data(), traces[i].samples, std::int64_t(storedBefore) + i, now);
}

void SurveyHealthFeed::tick()
{
    const double now = seconds(Clock::now());
    follow(now);
    if (m_profile.empty() || !m_doc.measuring())
        return;
    const AcquisitionStats s = m_doc.stats();
    // The document's dropped traces fill the ring-drop counter.
    m_health.setLosses({s.fillerTraces, s.lostMessages, s.kernelDrops, s.droppedTraces}, now);
    const auto& ps = m_doc.profiles().profiles;
    const auto& channels = m_health.channelHealth();
    // The wheel gives the speed; a time or keyboard trigger has none.
    if (!ps.empty() && ps.front()->triggerMode == 0 && !channels.empty())
        m_health.setSpeed(channels.front().tracesPerSecond * ps.front()->interval, m_doc.workloadQuotient());
    else
        m_health.setSpeed(-1.0, m_doc.workloadQuotient());
    if (m_gps)
        m_health.setGps(m_gps(), now);
    if (now - m_lastDisk >= 1.0) {
        m_lastDisk = now;
        std::error_code ec;
        const auto space = std::filesystem::space(m_folder, ec);
        // A failed query reports -1, unknown, which keeps the disk alarm off.
        m_health.setDisk(ec ? -1.0 : double(space.available), now);
    }
    m_health.tick(now);
}

std::vector<QcAlarm> SurveyHealthFeed::alarmLog() const
{
    // Empty when no profile has been followed or when the document's profile name has changed.
    if (m_profile.empty() || m_profile != m_doc.profileName())
        return {};
    return m_health.alarmLog();
}
