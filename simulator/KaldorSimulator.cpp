#include "KaldorSimulator.h"

#include "ByteOrder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

using namespace kv;

namespace {
constexpr int kMaxTriggersPerPoll = 512;
constexpr std::size_t kMaxSlots = 512;
constexpr std::uint16_t kPanelStart = 0x1000;
constexpr std::uint16_t kPanelStop = 0x0800;
constexpr std::uint16_t kStreamStop = 0x0800;
constexpr std::uint16_t kStreamMarker = 0x2000;
} // namespace

KaldorSimulator::KaldorSimulator(SimulatorOptions o)
    : m_opt(o), m_scene(o.seed, o.timeBase, o.directWave), m_panelFlags(o.panelFlags), m_wheelSpeed(o.wheelSpeed),
      m_countsPerMetre(o.countsPerMetre)
{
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
    std::shared_ptr<FrameDevice> dev;
    {
        std::lock_guard lock(m_mutex);
        dev = m_device;
    }
    std::vector<std::uint8_t> copy;
    while (m_run.load(std::memory_order_relaxed)) {
        const std::uint8_t* data = nullptr;
        std::size_t len = 0;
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
    m_panelFlags |= kPanelStart;
}

void KaldorSimulator::pressStop()
{
    std::lock_guard lock(m_mutex);
    m_panelFlags |= kPanelStop;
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
    count = std::max(count, 0);
    switch (f) {
    case SimFault::LoseFragment: m_lose += count; break;
    case SimFault::RepeatFragment: m_repeat += count; break;
    case SimFault::ReorderFragments: m_reorder += count; break;
    case SimFault::ShortTrace: m_short += count; break;
    case SimFault::LoseTraceNumber: m_loseNumber += count; break;
    case SimFault::StopLate: m_stopLateMs = std::clamp(count, 0, 5000); break;
    case SimFault::ModuleError:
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
        std::erase_if(m_channelFaults, [a](const auto& cf) { return cf.first == a; });
        if (count != 0)
            m_channelFaults.emplace_back(a, f);
        break;
    }
}

void KaldorSimulator::clearFaults()
{
    std::lock_guard lock(m_mutex);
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
    if (std::isfinite(c) && c > 0)
        m_countsPerMetre = c;
}

void KaldorSimulator::stepWheel(double counts)
{
    std::lock_guard lock(m_mutex);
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

// ---------------------------------------------------------------- frames in

void KaldorSimulator::handleFrame(const std::uint8_t* f, std::size_t len)
{
    std::lock_guard lock(m_mutex);
    // Everything up to the last parameter must be there.
    if (len < kOffParam1 + 20 || be16(f + kOffEtherType) != kEtherType)
        return;
    const bool toUs = std::memcmp(f + kOffDest, m_opt.address.data(), 6) == 0;
    const bool broadcast = std::memcmp(f + kOffDest, kBroadcast.data(), 6) == 0;
    if (!toUs && !broadcast)
        return;
    if (m_silent)
        return;
    std::memcpy(m_st.host.data(), f + kOffSrc, 6);
    std::uint32_t p[5];
    for (int i = 0; i < 5; ++i)
        p[i] = be32(f + kOffParam1 + 4 * i);
    ++m_stats.commands;
    if (m_stopPending) {
        DeferredCommand d{be16(f + kOffSequence), std::int16_t(be16(f + kOffCommand)), be16(f + kOffParam0), {}};
        std::copy(p, p + 5, d.p);
        m_deferred.push_back(d);
        return;
    }
    handleCommand(be16(f + kOffSequence), std::int16_t(be16(f + kOffCommand)), be16(f + kOffParam0), p);
}

void KaldorSimulator::handleCommand(std::uint16_t seq, int code, std::uint16_t p0, const std::uint32_t* p)
{
    std::uint8_t pay[8] = {};
    auto put32 = [&](std::uint32_t v) { putBe32(pay, v); };
    bool answer = true;
    const auto now = Clock::now();
    switch (code) {
    case CmdDiscover: pay[0] = pay[1] = 0xFF; break;
    case CmdLinkCheck: break;
    case CmdKeepAlive: answer = false; break;
    case CmdMode100: m_st.mode100 = p[0]; break;
    case CmdSamples: m_st.samples = std::uint16_t(std::clamp<std::uint32_t>(p[0], 1, 8192)); break;
    case CmdStacks: m_st.stacksLog2 = int(std::min<std::uint32_t>(p[0] & 0xFF, 15)); break;
    case CmdSignalPosition: m_st.signalPosition = std::uint16_t(p[0]); break;
    case CmdFrequencySteps: m_st.frequencySteps = std::uint16_t(p[0]); break;
    case CmdTrigger:
        if (p[0] == 'W' || p[0] == 'T' || p[0] == 'I')
            m_st.trigger = char(p[0]);
        break;
    case CmdCountsPerTrace: m_st.countsPerTrace = std::max<std::uint32_t>(p[0], 1); break;
    case CmdModes:
        m_st.bidirectional = p[0] != 0;
        m_st.missedTraces = p[1] != 0;
        break;
    case CmdDirection: m_st.direction = std::int32_t(p[0]) < 0 ? -1 : 1; break;
    case CmdStart:
        reply(seq, pay);
        answer = false;
        m_st.acquiring = true;
        m_st.distanceCounter = 0;
        m_st.timeCounter = 0;
        m_wheelCounts = 0.0;
        m_lastTriggerCounter = 0;
        m_triggersSinceStart = 0;
        m_startTime = m_lastPoll = now;
        m_nextTimeTrigger = now + std::chrono::nanoseconds(std::int64_t(m_st.countsPerTrace * 1e9 / 1024.0));
        break;
    case CmdStop:
        if (m_stopLateMs > 0 && m_st.acquiring && !m_stopPending) {
            // Triggers go on until the stop takes effect; the answer follows them.
            m_stopPending = true;
            m_stopAt = now + std::chrono::milliseconds(m_stopLateMs);
            m_stopSequence = seq;
            m_stopLateMs = 0;
            answer = false;
        } else if (!m_stopPending) {
            m_st.acquiring = false;
        }
        break;
    case CmdSingleTrace:
        // The traces go first: the reply, a message of its own, is what makes
        // the last trace complete on the computer's side.
        fire(true, m_st.distanceCounter, m_st.timeCounter);
        break;
    case CmdBeeper: m_st.beeper = p[0]; break;
    case CmdPanelLamps:
        m_st.lampMask = p[0];
        m_st.lampState = p[1];
        m_st.lampMode = p[2];
        break;
    case CmdRepRate: m_st.repRate = p[0]; break;
    case CmdChannelCounts:
        m_st.tableEntries[0] = std::uint16_t(p[0]);
        m_st.tableEntries[1] = std::uint16_t(p[2]);
        m_st.slotTable.clear();
        break;
    case CmdSequence:
        m_currentSequence = int(p[0]);
        m_currentTable = p[1] ? 1 : 0;
        break;
    case CmdTransmitter: m_currentTransmitter = int(p[0]) + 1; break;
    case CmdReceiver:
        if (m_st.slotTable.size() < kMaxSlots)
            m_st.slotTable.push_back({m_currentTable, m_currentSequence, m_currentTransmitter, int(p[0]) + 1,
                                  int(std::int16_t(p0))});
        break;
    case CmdPanelFlags:
        putBe16(pay, m_panelFlags);
        m_panelFlags &= std::uint16_t(~(kPanelStart | kPanelStop));
        break;
    case CmdCounter: put32(p0 == 16 ? std::uint32_t(m_st.distanceCounter) : 0u); break;
    case CmdTimeCounter: put32(m_st.timeCounter); break;
    case CmdFirmware: put32(m_opt.firmware); break;
    case CmdTimeBase: {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(m_opt.timeBase);
        for (int i = 0; i < 8; ++i)
            pay[i] = std::uint8_t(bits >> (8 * i));
        break;
    }
    default: break; // 9, 10, 23, 25, 44 and anything else: acknowledged
    }
    if (answer)
        reply(seq, pay);
}

// ---------------------------------------------------------------- frames out

std::vector<std::uint8_t> KaldorSimulator::frameHeader(std::uint8_t type, std::uint8_t byte17, std::uint16_t word18)
{
    std::vector<std::uint8_t> f(kOffPayload, 0);
    std::memcpy(f.data() + kOffDest, m_st.host.data(), 6);
    std::memcpy(f.data() + kOffSrc, m_opt.address.data(), 6);
    putBe16(f.data() + kOffEtherType, kEtherType);
    putBe16(f.data() + kOffSequence, m_msgSeq);
    f[kOffFrameType] = type;
    f[kOffByte17] = byte17;
    putBe16(f.data() + kOffWord18, word18);
    return f;
}

void KaldorSimulator::finishFrame(std::vector<std::uint8_t>& f, bool last, std::uint16_t fragment)
{
    std::uint8_t pad = 0;
    if (f.size() + kTrailerSize < kEthernetMinFrame) {
        pad = std::uint8_t(kEthernetMinFrame - kTrailerSize - f.size());
        f.resize(f.size() + pad, 0);
    }
    f.push_back(last ? pad : 0);
    f.push_back(last ? 1 : 0);
    f.push_back(std::uint8_t(fragment >> 8));
    f.push_back(std::uint8_t(fragment));
}

void KaldorSimulator::sendFrame(std::vector<std::uint8_t>& f)
{
    if (!m_device)
        return;
    ++m_stats.frames;
    if (!m_device->send(f.data(), f.size()))
        ++m_stats.sendFailures;
}

void KaldorSimulator::reply(std::uint16_t answered, const std::uint8_t* payload8)
{
    if (m_slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
    ++m_msgSeq;
    auto f = frameHeader(FrameReply, 0, answered);
    f.insert(f.end(), payload8, payload8 + 8);
    finishFrame(f, true, 1);
    ++m_stats.replies;
    sendFrame(f);
}

void KaldorSimulator::sendStatus(std::uint16_t module, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3)
{
    if (m_silent)
        return;
    ++m_msgSeq;
    auto f = frameHeader(FrameStatus, std::uint8_t(module), w1);
    f.resize(f.size() + 4);
    putBe16(f.data() + kOffPayload, w2);
    putBe16(f.data() + kOffPayload + 2, w3);
    finishFrame(f, true, 1);
    sendFrame(f);
}

void KaldorSimulator::sendMessage(std::uint8_t tag, std::uint8_t index, const std::uint16_t* body, std::size_t words)
{
    ++m_msgSeq;
    ++m_stats.messages;
    // The message: length word, tag/index word, body, all big-endian.
    std::vector<std::uint8_t> msg((2 + words) * 2);
    putBe16(msg.data(), std::uint16_t(2 + 2 * words));
    putBe16(msg.data() + 2, std::uint16_t((tag << 8) | index));
    for (std::size_t i = 0; i < words; ++i)
        putBe16(msg.data() + 4 + 2 * i, body[i]);

    const std::size_t per = (m_opt.maxFrame - kMinUnitFrame) & ~std::size_t(1);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t off = 0, frag = 1; off < msg.size(); off += per, ++frag) {
        const std::size_t n = std::min(per, msg.size() - off);
        auto f = frameHeader(FrameData, 0, 0);
        f.insert(f.end(), msg.begin() + long(off), msg.begin() + long(off + n));
        finishFrame(f, off + n >= msg.size(), std::uint16_t(frag));
        frames.push_back(std::move(f));
    }
    if (m_lose > 0) {
        --m_lose;
        frames.erase(frames.begin() + (frames.size() > 1 ? 1 : 0));
    } else if (m_repeat > 0) {
        --m_repeat;
        frames.push_back(frames.back());
    } else if (m_reorder > 0 && frames.size() > 1) {
        --m_reorder;
        std::swap(frames[0], frames[1]);
    }
    for (auto& f : frames)
        sendFrame(f);
}

void KaldorSimulator::sendValue32(std::uint8_t tag, std::uint8_t index, std::uint32_t v)
{
    const std::uint16_t body[2] = {std::uint16_t(v >> 16), std::uint16_t(v)};
    sendMessage(tag, index, body, 2);
}

// ---------------------------------------------------------------- triggering

void KaldorSimulator::applyChannelFault(int channel, std::int16_t* x, int n)
{
    for (const auto& [ch, fault] : m_channelFaults) {
        if (ch != channel)
            continue;
        // Its own noise source, so the other channels' traces stay as they were.
        std::uint64_t s = (m_traceIndex * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(channel) << 40) ^ 0xD1B54A32D192ED03ull;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        for (int i = 0; i < n; ++i) {
            double v = x[i];
            switch (fault) {
            case SimFault::ChannelFlat: // a dead receiver: its offset and the last bit
                v = 120.0 + double(next() & 1);
                break;
            case SimFault::ChannelSaturated: // overdriven: gain and a strong hum, clipped by the converter
                v = v * 12.0 + 40000.0 * std::sin(double(i) * (2.0 * 3.14159265358979 / 64.0));
                break;
            case SimFault::ChannelNoisy: {
                const std::uint64_t r = next();
                const double u = (double(r & 0xFFFF) + double((r >> 16) & 0xFFFF) + double((r >> 32) & 0xFFFF) +
                                  double((r >> 48) & 0xFFFF)) / 65536.0 - 2.0;
                v += u * 6000.0;
                break;
            }
            default: break;
            }
            x[i] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
}

void KaldorSimulator::fire(bool single, std::int32_t distance, std::uint32_t time)
{
    if (m_silent)
        return;
    ++m_stats.triggers;
    if (!single) {
        ++m_triggersSinceStart;
        if (m_st.trigger == 'T')
            sendValue32(kTagTimeCounter, 0, time);
        else
            sendValue32(kTagCounter, 16, std::uint32_t(distance));
        // The first trace of a measurement needs no trace-number information.
        if (m_st.missedTraces && m_triggersSinceStart > 1) {
            const std::uint16_t b[4] = {std::uint16_t(std::uint32_t(distance) >> 16), std::uint16_t(distance),
                                        std::uint16_t(time >> 16), std::uint16_t(time)};
            if (m_loseNumber > 0) {
                // Lost on the line: its message number is used, nothing arrives.
                --m_loseNumber;
                ++m_msgSeq;
            } else {
                sendMessage(kTagTraceNumber, 0, b, 4);
            }
        }
    }
    SceneConfig cfg;
    cfg.samples = m_st.samples;
    cfg.frequencySteps = m_st.frequencySteps;
    cfg.signalPosition = m_st.signalPosition;
    cfg.stacksLog2 = m_st.stacksLog2;
    const double along = double(distance) * m_st.direction / m_countsPerMetre;
    for (int ch : channelsLocked()) {
        int n = m_st.samples;
        if (m_short > 0) {
            --m_short;
            n -= 1;
        }
        m_trace.resize(std::size_t(std::max(n, 0)));
        m_scene.render(ch, along, m_traceIndex++, cfg, m_trace.data(), n);
        if (!m_channelFaults.empty())
            applyChannelFault(ch, m_trace.data(), n);
        sendMessage(kTagTrace, std::uint8_t(ch), reinterpret_cast<const std::uint16_t*>(m_trace.data()),
                    m_trace.size());
        ++m_stats.traces;
    }
    // A module report the link sees only once the traces were sent (a link
    // empties its queues before it asks for a single trace).
    for (const PendingStatus& st : m_pendingStatus)
        sendStatus(st.module, 0, st.word2, st.word3);
    m_pendingStatus.clear();
    if (!single) {
        const std::uint16_t load = std::uint16_t(std::min<std::uint32_t>(m_st.countsPerTrace, 0xFFFF));
        sendMessage(kTagWorkload, kWorkloadIndex, &load, 1);
        if (m_pendingStreamFlags) {
            sendMessage(kTagPanel, 0, &m_pendingStreamFlags, 1);
            m_pendingStreamFlags = 0;
        }
    }
}

void KaldorSimulator::advanceWheel(Clock::time_point now)
{
    const double dt = std::chrono::duration<double>(now - m_lastPoll).count();
    m_lastPoll = now;
    if (dt > 0)
        m_wheelCounts += m_wheelSpeed * m_countsPerMetre * dt;
    // The unit counts in the direction it was told (command 8).
    m_st.distanceCounter =
        std::int32_t(std::llround(std::clamp(m_wheelCounts, -2.1e9, 2.1e9))) * std::int32_t(m_st.direction);
    m_st.timeCounter = std::uint32_t(std::chrono::duration<double>(now - m_startTime).count() * 1024.0);
}

void KaldorSimulator::poll(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_stopPending && now >= m_stopAt) {
        m_stopPending = false;
        m_st.acquiring = false;
        const std::uint8_t none[8] = {};
        reply(m_stopSequence, none);
        std::vector<DeferredCommand> later;
        later.swap(m_deferred);
        for (const DeferredCommand& d : later)
            handleCommand(d.seq, d.code, d.p0, d.p);
    }
    if (!m_st.acquiring || m_silent) {
        m_lastPoll = now;
        return;
    }
    advanceWheel(now);
    int fired = 0;
    if (m_st.trigger == 'T') {
        const auto period = std::chrono::nanoseconds(std::int64_t(m_st.countsPerTrace * 1e9 / 1024.0));
        while (now >= m_nextTimeTrigger && fired < kMaxTriggersPerPoll) {
            // Each trace carries the time of its own trigger, even when it is sent late.
            const double at = std::chrono::duration<double>(m_nextTimeTrigger - m_startTime).count();
            fire(false, m_st.distanceCounter, std::uint32_t(std::llround(at * 1024.0)));
            m_nextTimeTrigger += period;
            ++fired;
        }
        if (now >= m_nextTimeTrigger)
            ++m_stats.lateTriggers;
    } else if (m_st.trigger == 'W') {
        const std::int64_t cpt = m_st.countsPerTrace;
        for (; fired < kMaxTriggersPerPoll; ++fired) {
            const std::int64_t moved = std::int64_t(m_st.distanceCounter) - m_lastTriggerCounter;
            if (m_st.bidirectional) {
                if (std::llabs(moved) < cpt)
                    break;
                m_lastTriggerCounter += moved > 0 ? cpt : -cpt;
            } else {
                // Backwards: the next trace waits until the wheel is past the last one again.
                if (moved < cpt)
                    break;
                m_lastTriggerCounter += cpt;
            }
            fire(false, std::int32_t(m_lastTriggerCounter), m_st.timeCounter);
        }
        if (fired == kMaxTriggersPerPoll)
            ++m_stats.lateTriggers;
    }
    // Buttons pressed without traces to carry them still reach the computer.
    if (fired == 0 && m_pendingStreamFlags) {
        sendMessage(kTagPanel, 0, &m_pendingStreamFlags, 1);
        m_pendingStreamFlags = 0;
    }
}
