/*
 * Runs the total-station reader thread and hands its positions to the profile. Open starts run(),
 * which loops cycle() over the selected driver, copies each good reading into m_state under
 * m_stateLock, appends it to the writer and posts the cycle result. Write and readPosition take
 * the latest reading from that state. Write also keeps the step and accumulated distance under
 * m_writeLock, and Reset restarts them at a measurement's start.
 */
#include "CTStation.h"

#include "ProfilePositions.h"
#include "ThreadMessages.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <sched.h>

namespace {
void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void idlePriority()
{
    sched_param p{};
    // SCHED_IDLE lets the reader run only when the CPU has nothing else to do, so polling does not
    // slow the rest of the program.
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
}

PositionRecord toRecord(const TsState& s, int trace)
{
    PositionRecord r;
    r.traceNumber = trace;
    r.north = s.x;
    r.east = s.y;
    r.height = s.z;
    r.gpsHour = s.hour;
    r.gpsMinute = s.minute;
    r.gpsSecond = s.second;
    r.gpsMillisecond = s.millisecond;
    r.pcHour = s.pcHour;
    r.pcMinute = s.pcMinute;
    r.pcSecond = s.pcSecond;
    return r;
}
} // namespace

CTStation::CTStation(SerialLink& port, MessagePoster* poster)
    : m_rawPort(port), m_port(port, m_running), m_poster(poster)
{
}

bool CTStation::StoppablePort::waitForData(int timeoutMs)
{
    constexpr int kSlice = 100;
    // Waits in 100 ms slices and checks m_running between them, so a 15000 ms wait ends within
    // about 100 ms of Open(false); a timeout of 0 or less returns false at once.
    for (int left = timeoutMs; left > 0 && m_running.load(); left -= kSlice)
        if (m_port.waitForData(std::min(left, kSlice)))
            return true;
    return false;
}

CTStation::~CTStation()
{
    // Stops and joins the reader before the members it uses go away.
    if (m_running.load() || m_thread.joinable())
        Open(false);
}

void CTStation::Open(bool enable, const TsOpenConfig& cfg)
{
    {
        std::lock_guard lock(m_stateLock);
        // Set in both branches, so no reading counts as data until a new good cycle clears the
        // flag.
        m_state.noData = 1;
    }
    if (enable && !m_running.load()) {
        m_select = cfg.select;
        m_toMetres = cfg.feet ? 0.3048 : 1.0;
        // A failed open is not fatal: the reader sees no bytes and says so.
        m_rawPort.open(cfg.serial);
        m_running = true;
        m_thread = std::thread([this] { run(); });
        pause(100);
    } else if (!enable && (m_running.load() || m_thread.joinable())) {
        m_running = false;
        // The reader ends within one driver wait; join instead of hoping
        // 500 ms were enough, so the port is never closed under it.
        if (m_thread.joinable())
            m_thread.join();
        m_rawPort.close();
    }
}

void CTStation::run()
{
    idlePriority();
    // Starts false: a Topcon is first read as it is, and gets the start sequence only after a
    // silent or E200 read.
    bool topconNeedsInit = false;
    while (m_running.load()) {
        const int code = cycle(topconNeedsInit);
        m_lastCode = code;
        ++m_cycles;
        if (code == tsresult::Ok) {
            ProfilePositions* w = m_writer.load();
            std::optional<PositionRecord> rec;
            {
                std::lock_guard lock(m_stateLock);
                // The record is built under the state lock but appended outside it, so the writer
                // never runs with that lock held.
                if (w)
                    rec = toRecord(m_state, 0);
            }
            if (rec)
                w->AppendPosition(*rec);
        }
        // The distance's float bits travel in lParam; accumulatedDistance reads them under
        // m_writeLock.
        if (m_poster)
            m_poster->post(kMsgTsCycle, code, std::intptr_t(std::bit_cast<std::uint32_t>(accumulatedDistance())));
        pause(10);
    }
    if (m_poster)
        m_poster->post(kMsgTsCycle, 0, 0);
}

int CTStation::cycle(bool& topconNeedsInit)
{
    TsRecord r;
    int code = tsresult::TopconInit;
    switch (m_select) {
    case 0: code = m_gdm.read(m_port, r, waitMs); break;
    case 1: code = m_leica.read(m_port, r, waitMs); break;
    case 2:
        pause(10);
        if (topconNeedsInit) {
            m_topcon.Start(m_port);
            topconNeedsInit = false;
            code = tsresult::TopconInit;
        } else {
            code = m_topcon.read(m_port, r, topconWaitMs);
            // Either result makes the next cycle send the start sequence and report TopconInit
            // instead of reading.
            if (code == tsresult::NoByte || code == tsresult::TopconE200)
                topconNeedsInit = true;
        }
        break;
    // Any other selection only pauses and reports TopconInit.
    default: pause(10); break;
    }
    if (code == tsresult::Ok) {
        std::lock_guard lock(m_stateLock);
        m_state.noData = 0;
        // With feet set, readings are stored in metres: 10 becomes 3.048.
        m_state.x = r.x * m_toMetres;
        m_state.y = r.y * m_toMetres;
        m_state.z = r.z * m_toMetres;
        m_state.hour = r.hour;
        m_state.minute = r.minute;
        m_state.second = r.second;
        m_state.millisecond = r.millisecond;
        m_state.pcHour = r.pcHour;
        m_state.pcMinute = r.pcMinute;
        m_state.pcSecond = r.pcSecond;
        m_state.newPosition = 1;
    }
    return code;
}

void CTStation::Reset()
{
    std::lock_guard lock(m_writeLock);
    m_firstPoint = true;
    m_distance = 0;
    if (ProfilePositions* w = m_writer.load())
        w->positions.clear();
}

void CTStation::setWriter(ProfilePositions* w) { m_writer = w; }

float CTStation::Write(int trace, bool addToList, bool force, bool store)
{
    PositionRecord rec;
    {
        std::lock_guard lock(m_stateLock);
        // Without force, a reading already taken by Write or readPosition gives -2, and so does no
        // data at all.
        if (!force && (m_state.noData || !m_state.newPosition))
            return -2.0f;
        m_state.newPosition = 0;
        rec = toRecord(m_state, trace);
    }
    ProfilePositions* w = store ? m_writer.load() : nullptr;
    if (w)
        w->AppendPosition(rec);
    // The state lock is released before this one is taken; the two are never held together.
    std::lock_guard lock(m_writeLock);
    const float x = float(rec.north), y = float(rec.east), z = float(rec.height);
    float step;
    if (m_firstPoint) {
        step = -1.0f;
        m_firstPoint = false;
    } else {
        const float dx = x - m_prev[0], dy = y - m_prev[1], dz = z - m_prev[2];
        // Example: previous (0, 0, 0) and this (3, 4, 0) give a step of 5.
        step = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    m_prev[0] = x;
    m_prev[1] = y;
    m_prev[2] = z;
    // Only listed positions add to the distance; an unlisted one still becomes the previous point
    // for the next step.
    if (addToList) {
        if (w)
            w->positions.push_back(rec);
        if (step > 0)
            m_distance += step;
    }
    return step;
}

std::optional<TsRecord> CTStation::readPosition()
{
    std::lock_guard lock(m_stateLock);
    if (m_state.noData)
        return std::nullopt;
    TsRecord r;
    r.x = m_state.x;
    r.y = m_state.y;
    r.z = m_state.z;
    r.hour = m_state.hour;
    r.minute = m_state.minute;
    r.second = m_state.second;
    r.millisecond = m_state.millisecond;
    m_state.newPosition = 0;
    return r;
}

TsState CTStation::state() const
{
    std::lock_guard lock(m_stateLock);
    return m_state;
}

float CTStation::accumulatedDistance() const
{
    std::lock_guard lock(m_writeLock);
    return m_distance;
}

void CTStation::QuitTopcon() { m_topcon.Quit(m_rawPort); }
