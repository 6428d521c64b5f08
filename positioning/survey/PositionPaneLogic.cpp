/*
 * Keeps the positioning pane's state from the status, distance, fix and port messages and turns it
 * into pane text and colours. tick recomputes both alarms on each timer tick and asks for a redraw
 * only when the visible state changed, and paint then reads that state.
 */
#include "PositionPaneLogic.h"

#include <cstdio>

void PositionPaneLogic::positionMessage(int status, float distance)
{
    m_status = status;
    m_distance = distance;
}

void PositionPaneLogic::gpsStatusMessage(int q)
{
    m_status = q;
    m_ticks = 0;
}

void PositionPaneLogic::gpsPortMessage(bool open) { m_portLost = !open; }

bool PositionPaneLogic::tick(const Inputs& in)
{
    // Silence first, so the tick that finds it also raises the alarm.
    if (in.gps) {
        // gpsStatusMessage resets this count, so the eleventh tick without one sets kNoDataFix,
        // which is never legal because legal requires a status below 10.
        ++m_ticks;
        if (m_ticks > 10) {
            m_status = kNoDataFix;
            if (in.markGpsNoData)
                in.markGpsNoData();
        }
    }
    const bool legal = in.gps && in.legal && m_status < 10 && in.legal(m_status);
    // Alarm when GPS lacks a legal fix or lost its port, when the total station reports a nonzero
    // status, or when no source is in use.
    m_alarm = (in.gps && (!legal || m_portLost)) || (in.ts && m_status != 0) || (!in.gps && !in.ts);
    m_fixAlarm = !legal;
    m_still = in.standingStill;
    const Seen now{true, m_alarm, m_fixAlarm, m_still, in.gps, in.ts, m_portLost, m_status, m_distance};
    // m_seen starts with valid false, so the first tick always asks for a redraw.
    if (now == m_seen)
        return false;
    m_seen = now;
    return true;
}

PositionPaneLogic::Paint PositionPaneLogic::paint(bool gps, bool ts, bool metric) const
{
    Paint p;
    char buf[64];
    const auto distanceText = [&] {
        // Distance is kept in metres; feet divide by 0.3048, so 3.048 shows as "10.00ft".
        if (metric)
            std::snprintf(buf, sizeof buf, "%.2f%s", double(m_distance), "m");
        else
            std::snprintf(buf, sizeof buf, "%.2f%s", double(m_distance) / 0.3048, "ft");
        return std::string(buf);
    };
    if (gps) {
        p.label = "GPS:";
        p.value = m_portLost ? "NO PORT" : distanceText();
        std::snprintf(buf, sizeof buf, "%2d", m_status);
        p.fix = buf;
        p.drawFix = true;
    } else if (ts) {
        p.label = "TS:";
        p.value = m_status == 60 ? " is not set!" : distanceText();
    } else {
        p.value = "NO POS.";
    }
    p.labelBackground = m_alarm ? PaneColour::Red : m_still ? PaneColour::Green : PaneColour::Black;
    p.fixBackground = m_fixAlarm ? PaneColour::Red : PaneColour::Black;
    return p;
}

MeasurementPaneText measurementPaneText(bool timeTrigger, float value, bool metric)
{
    char buf[64];
    if (timeTrigger) {
        std::snprintf(buf, sizeof buf, "%.1f%s", double(value), "s");
        return {"Time:", buf};
    }
    std::snprintf(buf, sizeof buf, "%.2f%s", double(value), metric ? "m" : "ft");
    return {"Wheel:", buf};
}

PaneColour workloadSegmentColour(float value, int segment)
{
    // Value 0.5 gives 6, lighting segments 0 to 5.
    if (!(value * 15.0f / 1.25f > float(segment)))
        return PaneColour::Grey;
    return segment < 7 ? PaneColour::Green : segment < 12 ? PaneColour::Yellow : PaneColour::Red;
}
