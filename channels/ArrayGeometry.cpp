/*
 * Builds, once in the constructor, a fixed forward/right offset for each output channel from the
 * firing tables, the channel order table and the geometry settings, then maps those offsets onto
 * the ground. place goes through reference, which removes the antenna offset turned by the
 * heading, and then adds the channel's offset along the same turned axes. The settings are stored
 * as fixed-point text in one settings section.
 */
#include "ArrayGeometry.h"

#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Accepts only a string that is one whole number, finite and within ±1000 m; on failure out keeps
// its value, so "1.5m" or "nan" leave the setting as it was.
bool parseMetres(const std::string& s, double& out)
{
    double v = 0.0;
    const char* b = s.data();
    const char* e = b + s.size();
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v) || std::abs(v) > 1000.0)
        return false;
    out = v;
    return true;
}

// Fixed notation with four decimals, so 0.075 is stored as "0.0750".
std::string metresText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

// A missing key comes back empty and is skipped, leaving v unchanged.
void readMetres(const SettingsStore& store, const char* key, double& v)
{
    const std::string s = store.getString(ArrayGeometrySettings::kSection, key, "");
    if (!s.empty())
        parseMetres(s, v);
}

} // namespace

void ArrayGeometrySettings::read(const SettingsStore& store)
{
    double spacing = elementSpacing;
    readMetres(store, "ElementSpacing", spacing);
    // Only a positive spacing replaces the current one; the antenna offsets below may be negative.
    if (spacing > 0.0)
        elementSpacing = spacing;
    readMetres(store, "AntennaForward", antennaForward);
    readMetres(store, "AntennaRight", antennaRight);
    readMetres(store, "AntennaUp", antennaUp);
}

void ArrayGeometrySettings::save(SettingsStore& store) const
{
    store.setString(kSection, "ElementSpacing", metresText(elementSpacing));
    store.setString(kSection, "AntennaForward", metresText(antennaForward));
    store.setString(kSection, "AntennaRight", metresText(antennaRight));
    store.setString(kSection, "AntennaUp", metresText(antennaUp));
}

// Either letter case is accepted and nothing may follow the receiver: "t3r12" gives 3 and 12,
// "T3R12 " and "T0R5" are refused, and the outputs change only on success.
bool ArrayGeometry::parsePair(const std::string& text, int& transmitter, int& receiver)
{
    const char* p = text.data();
    const char* e = p + text.size();
    if (p == e || (*p != 'T' && *p != 't'))
        return false;
    int t = 0, r = 0;
    auto a = std::from_chars(p + 1, e, t);
    if (a.ec != std::errc() || a.ptr == e || (*a.ptr != 'R' && *a.ptr != 'r'))
        return false;
    auto b = std::from_chars(a.ptr + 1, e, r);
    if (b.ec != std::errc() || b.ptr != e || t < 1 || t > kElements || r < 1 || r > kElements)
        return false;
    transmitter = t;
    receiver = r;
    return true;
}

ArrayGeometry::ArrayGeometry(const CSequenceTables& tables, const ChannelOrderTable& order,
                             const ArrayGeometrySettings& s, int channels)
    : m_settings(s)
{
    // The unit's slots: receivers of table 1 entry by entry, then of table 2.
    std::vector<std::pair<int, int>> slots;
    for (int t = 1; t <= 2; ++t)
        for (const CSequence& e : tables.table(t))
            if (!e.isEmptySlot())
                for (std::uint8_t r : e.receivers)
                    slots.emplace_back(e.transmitter, r);
    // Without a count the order table decides, and the unit's slots decide only when that table
    // has no channels; the result never exceeds the order rows.
    if (channels <= 0)
        channels = order.channelCount() > 0 ? order.channelCount() : int(slots.size());
    channels = std::min(channels, kOrderRows);

    // One nonzero shift in any used row places every channel by shifts.
    bool shifts = false;
    for (int i = 0; i < channels; ++i)
        shifts = shifts || order.rows[std::size_t(i)].xShift != 0.0f || order.rows[std::size_t(i)].yShift != 0.0f;
    m_source = shifts ? Source::OrderShifts : Source::Elements;

    for (int i = 0; i < channels; ++i) {
        ChannelPlace c;
        c.channel = i;
        const ChannelOrderRow& row = order.rows[std::size_t(i)];
        // A readable pair in the row wins, else the i-th slot supplies it; a channel past the
        // slots keeps transmitter and receiver 0.
        if (!parsePair(row.configText, c.transmitter, c.receiver) && std::size_t(i) < slots.size()) {
            c.transmitter = slots[std::size_t(i)].first;
            c.receiver = slots[std::size_t(i)].second;
        }
        if (shifts) {
            c.right = row.xShift;
            c.forward = row.yShift;
        } else if (c.transmitter > 0 && c.receiver > 0) {
            c.right = elementMidpointRight(c.transmitter, c.receiver, s.elementSpacing);
        }
        m_places.push_back(c);
    }
}

double ArrayGeometry::leftmost() const
{
    double v = 0.0;
    for (std::size_t i = 0; i < m_places.size(); ++i)
        v = i == 0 ? m_places[i].right : std::min(v, m_places[i].right);
    return v;
}

double ArrayGeometry::rightmost() const
{
    double v = 0.0;
    for (std::size_t i = 0; i < m_places.size(); ++i)
        v = i == 0 ? m_places[i].right : std::max(v, m_places[i].right);
    return v;
}

PlanPoint ArrayGeometry::reference(PlanPoint antenna, double heading) const
{
    // Forward is (sin h, cos h) in east/north; right is (cos h, -sin h).
    const double fe = std::sin(heading), fn = std::cos(heading);
    // At heading 0 right points east, so the reference lies antennaRight west and antennaForward
    // south of the antenna.
    const double re = fn, rn = -fe;
    return {antenna.east - m_settings.antennaForward * fe - m_settings.antennaRight * re,
            antenna.north - m_settings.antennaForward * fn - m_settings.antennaRight * rn};
}

std::optional<PlanPoint> ArrayGeometry::place(int channel, PlanPoint antenna, double heading) const
{
    if (channel < 0 || std::size_t(channel) >= m_places.size())
        return std::nullopt;
    const ChannelPlace& c = m_places[std::size_t(channel)];
    const PlanPoint ref = reference(antenna, heading);
    const double fe = std::sin(heading), fn = std::cos(heading);
    const double re = fn, rn = -fe;
    return PlanPoint{ref.east + c.forward * fe + c.right * re, ref.north + c.forward * fn + c.right * rn};
}
