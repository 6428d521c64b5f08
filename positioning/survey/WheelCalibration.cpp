/*
 * Turns a counted wheel value and a typed distance into a wheel calibration, and keeps the
 * parameter file's wheel list. NewWheelLogic counts only between start and accept, with each tick
 * refreshing the counter value. accept yields a Result that WheelListLogic::add stores, with the
 * name cut to fit the entry.
 */
#include "WheelCalibration.h"

#include <cmath>
#include <cstdio>

bool NewWheelLogic::start(WheelCounterLink& link)
{
    // A second START while counting neither reconnects nor restarts the counter.
    if (m_counting)
        return true;
    if (!link.connect())
        return false;
    link.startCounter();
    m_counting = true;
    return true;
}

void NewWheelLogic::tick(WheelCounterLink& link)
{
    if (!m_counting)
        return;
    if (auto v = link.readCounter())
        m_wheelValue = *v;
}

double NewWheelLogic::calibration() const
{
    // NaN from an unparsable field counts as no distance too.
    if (!(m_distance != 0.0) || !std::isfinite(m_distance))
        return 0.0;
    // Counts per typed distance unit: 1000 counts over 2.0 units give 500.
    return double(m_wheelValue) / m_distance;
}

std::string NewWheelLogic::calibrationText() const
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%6.3f", calibration());
    return buf;
}

NewWheelLogic::Result NewWheelLogic::accept()
{
    stop();
    Result r;
    double c = calibration();
    // The sign becomes the direction and the stored value stays positive: -500 gives direction -1
    // and calibration 500.
    r.direction = c >= 0 ? 1 : -1;
    c = std::fabs(c);
    if (!m_metric)
        c /= kFootInMetres; // counts per foot become counts per metre
    r.calibration = c;
    r.name = name;
    return r;
}

std::vector<std::string> WheelListLogic::names() const
{
    std::vector<std::string> out;
    const int n = std::min<int>(m_pf.wheelCount, kMaxWheels);
    for (int i = 0; i < n; ++i)
        out.push_back(m_pf.wheels[i].nameString());
    return out;
}

int WheelListLogic::add(const NewWheelLogic::Result& w)
{
    if (!canAdd())
        return -1;
    const int i = m_pf.wheelCount;
    WheelEntry& e = m_pf.wheels[i];
    // The name is cut to 25 characters first, then to the entry's size less one byte, never
    // splitting a character.
    e.setName(utf8CutBytes(utf8Prefix(w.name, 25), kWheelNameSize - 1));
    e.calibration = w.calibration;
    e.direction = std::int16_t(w.direction);
    ++m_pf.wheelCount;
    return i;
}

int WheelListLogic::remove(int selected)
{
    const int n = std::min<int>(m_pf.wheelCount, kMaxWheels);
    if (selected < 0 || selected >= n)
        return -1;
    for (int i = selected; i + 1 < n; ++i)
        m_pf.wheels[i] = m_pf.wheels[i + 1];
    m_pf.wheels[n - 1] = WheelEntry{};
    m_pf.wheelCount = std::uint16_t(n - 1);
    // A measurement must not go on with a wheel that moved or went away.
    if (m_pf.selectedWheel > selected || m_pf.selectedWheel >= m_pf.wheelCount)
        m_pf.selectedWheel = m_pf.selectedWheel > 0 ? std::uint8_t(m_pf.selectedWheel - 1) : 0;
    // With three wheels, removing index 2 selects 1 and removing index 0 selects 0; removing the
    // only wheel selects nothing.
    if (n - 1 == 0)
        return -1;
    return selected < n - 1 ? selected : n - 2;
}

std::string utf8Prefix(const std::string& s, std::size_t chars)
{
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < chars) {
        ++i;
        // Skips the continuation bytes (10xxxxxx) of the character just counted.
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        ++count;
    }
    return s.substr(0, i);
}

std::string utf8CutBytes(const std::string& s, std::size_t bytes)
{
    if (s.size() <= bytes)
        return s;
    std::size_t i = bytes;
    // Backs up from the first dropped byte until it is a lead byte, so a two-byte character cut
    // after its first byte loses both bytes.
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    return s.substr(0, i);
}
