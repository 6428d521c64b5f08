// The simulated unit: its thread, panel, faults and what it holds.
#include "KaldorSimulator.h"

#include "ByteOrder.h"
#include "KaldorSimulatorFlags.h"
#include "SurveyRun.h"

#include <algorithm>
#include <cmath>

using namespace kv;
using namespace simflags;

KaldorSimulator::KaldorSimulator(SimulatorOptions o)
    : m_opt(o), m_scene(o.seed, o.timeBase, o.directWave), m_panelFlags(o.panelFlags), m_wheelSpeed(o.wheelSpeed),
      m_countsPerMetre(o.countsPerMetre)
{
    // Keeps the frame size, which sets how much of a message each fragment carries, between 64
    // bytes and kMaxFrameSize whatever the options ask for.
    m_opt.maxFrame = std::clamp<std::size_t>(m_opt.maxFrame, 64, kMaxFrameSize);
}

KaldorSimulator::~KaldorSimulator() { stop(); }

void KaldorSimulator::attach(std::shared_ptr<FrameDevice> device)
{
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
}

void KaldorSimulator::start(std::shared_ptr<FrameDevice> device)
{
    // Stopping first leaves at most one serving thread; the device is attached before the thread
    // starts because loop copies it only once, on entry.
    stop();
    attach(std::move(device));
    m_run = true;
    m_thread = std::thread(&KaldorSimulator::loop, this);
}

void KaldorSimulator::stop()
{
    m_run = false;
    if (m_thread.joinable())
        m_thread.join();
}

void KaldorSimulator::loop()
{
    // The device is read once under the lock; an attach while the loop runs takes effect only at
    // the next start.
    std::shared_ptr<FrameDevice> dev;
    {
        std::lock_guard lock(m_mutex);
        dev = m_device;
    }
    std::vector<std::uint8_t> copy;
    while (m_run.load(std::memory_order_relaxed)) {
        const std::uint8_t* data = nullptr;
        std::size_t len = 0;
        // Result 1 is a frame, copied into the loop's own buffer before handling; a negative
        // result waits 10 ms before trying again; triggers are polled after every receive,
        // whatever it returned.
        const int rc = dev->receive(data, len);
        if (rc == 1) {
            copy.assign(data, data + len);
            handleFrame(copy.data(), copy.size());
        } else if (rc < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        poll(Clock::now());
    }
}

// ---------------------------------------------------------------- control

void KaldorSimulator::pressStart()
{
    std::lock_guard lock(m_mutex);
    // Latched until a panel-flags command reports the flags and clears the press.
    m_panelFlags |= kPanelStart;
}

void KaldorSimulator::pressStop()
{
    std::lock_guard lock(m_mutex);
    m_panelFlags |= kPanelStop;
    // While acquiring, the stop also goes into the data stream, after the next trigger's traces or
    // from poll when nothing fires.
    if (m_st.acquiring)
        m_pendingStreamFlags |= kStreamStop;
}

void KaldorSimulator::pressMarker()
{
    std::lock_guard lock(m_mutex);
    if (m_st.acquiring)
        m_pendingStreamFlags |= kStreamMarker;
}

void KaldorSimulator::inject(SimFault f, int count, int a, int b)
{
    std::lock_guard lock(m_mutex);
    // Negative counts become 0; counted faults add up, so injecting LoseFragment twice drops a
    // fragment from each of the next two messages.
    count = std::max(count, 0);
    switch (f) {
    case SimFault::LoseFragment: m_lose += count; break;
    case SimFault::RepeatFragment: m_repeat += count; break;
    case SimFault::ReorderFragments: m_reorder += count; break;
    case SimFault::ShortTrace: m_short += count; break;
    case SimFault::LoseTraceNumber: m_loseNumber += count; break;
    // The count is a delay in milliseconds, replacing any earlier one; the next stop command uses
    // it up.
    case SimFault::StopLate: m_stopLateMs = std::clamp(count, 0, 5000); break;
    case SimFault::ModuleError:
        // Sent at once: module a (negative becomes 0), second word 212 when b is 212 and 12
        // otherwise, count as the third word.
        sendStatus(std::uint16_t(std::max(a, 0)), 0, std::uint16_t(b == 212 ? 212 : 12), std::uint16_t(count));
        break;
    case SimFault::Silent: m_silent = count != 0; break;
    case SimFault::SlowReplies: m_slowMs = std::clamp(count, 0, 2000); break;
    case SimFault::ModuleErrorAfterTraces:
        m_pendingStatus.push_back({std::uint16_t(std::max(a, 0)), std::uint16_t(b == 212 ? 212 : 12),
                                   std::uint16_t(count)});
        break;
    case SimFault::ChannelFlat:
    case SimFault::ChannelSaturated:
    case SimFault::ChannelNoisy:
        // At most one lasting fault per channel: the old one goes, and a count of 0 leaves none.
        std::erase_if(m_channelFaults, [a](const auto& cf) { return cf.first == a; });
        if (count != 0)
            m_channelFaults.emplace_back(a, f);
        break;
    }
}

void KaldorSimulator::clearFaults()
{
    std::lock_guard lock(m_mutex);
    // A late stop already under way keeps its deferred commands.
    m_lose = m_repeat = m_reorder = m_short = m_loseNumber = 0;
    m_stopLateMs = 0;
    m_silent = false;
    m_slowMs = 0;
    m_pendingStatus.clear();
    m_channelFaults.clear();
}

void KaldorSimulator::setSilent(bool s)
{
    std::lock_guard lock(m_mutex);
    m_silent = s;
}

void KaldorSimulator::setWheelSpeed(double v)
{
    std::lock_guard lock(m_mutex);
    m_wheelSpeed = std::isfinite(v) ? v : 0.0;
}

void KaldorSimulator::setCountsPerMetre(double c)
{
    std::lock_guard lock(m_mutex);
    // Zero, negative and non-finite values are ignored, so this setter never makes the divisor
    // zero or negative.
    if (std::isfinite(c) && c > 0)
        m_countsPerMetre = c;
}

void KaldorSimulator::stepWheel(double counts)
{
    std::lock_guard lock(m_mutex);
    // While a survey runs, advanceWheel sets the wheel position from the walk, so a step only
    // lasts until the next poll.
    if (std::isfinite(counts))
        m_wheelCounts += counts;
}

double KaldorSimulator::countsPerMetre() const
{
    std::lock_guard lock(m_mutex);
    return m_countsPerMetre;
}

double KaldorSimulator::wheelSpeed() const
{
    std::lock_guard lock(m_mutex);
    return m_wheelSpeed;
}

void KaldorSimulator::setSurvey(std::shared_ptr<const SurveyScene> scene, WalkStart start)
{
    std::lock_guard lock(m_mutex);
    // A null scene removes the run; a new run gets the current array places and, if already
    // acquiring, starts its walk at the last poll.
    m_survey = scene ? std::make_unique<SurveyRun>(std::move(scene), std::move(start)) : nullptr;
    if (m_survey)
        m_survey->setChannelPlaces(m_arrayPlaces);
    if (m_survey && m_st.acquiring)
        m_survey->started(m_lastPoll);
}

bool KaldorSimulator::hasSurvey() const
{
    std::lock_guard lock(m_mutex);
    return m_survey != nullptr;
}

void KaldorSimulator::setArrayPlaces(std::vector<ChannelPlace> places)
{
    std::lock_guard lock(m_mutex);
    m_arrayPlaces = std::move(places);
    if (m_survey)
        m_survey->setChannelPlaces(m_arrayPlaces);
}

void KaldorSimulator::setFirmware(std::uint32_t v)
{
    std::lock_guard lock(m_mutex);
    m_opt.firmware = v;
}

void KaldorSimulator::setTimeBase(double us)
{
    std::lock_guard lock(m_mutex);
    m_opt.timeBase = us;
    m_scene.setTimeBase(us);
}

KaldorSimulator::State KaldorSimulator::state() const
{
    std::lock_guard lock(m_mutex);
    return m_st;
}

std::vector<int> KaldorSimulator::channels() const
{
    std::lock_guard lock(m_mutex);
    return channelsLocked();
}

// Caller holds the mutex. With no counts uploaded and an empty table the unit fires channels 0 to
// defaultChannels - 1; otherwise only slots with a non-negative output channel count, duplicates
// included, so the list is empty until receivers are uploaded.
std::vector<int> KaldorSimulator::channelsLocked() const
{
    std::vector<int> out;
    if (m_st.tableEntries[0] == 0 && m_st.tableEntries[1] == 0 && m_st.slotTable.empty()) {
        for (int c = 0; c < m_opt.defaultChannels; ++c)
            out.push_back(c);
        return out;
    }
    for (const SimSlot& s : m_st.slotTable)
        if (s.outputChannel >= 0)
            out.push_back(s.outputChannel);
    return out;
}

KaldorSimulator::Stats KaldorSimulator::stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

