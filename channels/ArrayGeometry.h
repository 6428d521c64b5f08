#pragma once
// Where every channel of the array sits: the midpoint between its transmitter
// and receiver, in metres relative to the array's reference point (forward
// along the direction of travel, right across it), and where the GPS antenna
// or the total-station prism sits relative to the same point. The coverage on
// the map and the plan drawing take their positions from here.
//
// Positions come from the channel order's X (right) and Y (forward) shifts
// when the operator entered any; otherwise from the transmitter and receiver
// numbers: the 16 elements lie in a row across the array, `elementSpacing`
// apart, and the reference point is the middle of that row.

#include <optional>
#include <string>
#include <vector>

class CSequenceTables;
class ChannelOrderTable;
class SettingsStore;

struct ArrayGeometrySettings {
    static constexpr const char* kSection = "geometry";

    double elementSpacing = 0.075; // m between neighbouring elements
    // Offset of the GPS antenna or prism from the reference point (m).
    double antennaForward = 0.0;
    double antennaRight = 0.0;
    double antennaUp = 0.0;

    // Missing or unreadable values keep their defaults.
    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;
    bool operator==(const ArrayGeometrySettings&) const = default;
};

struct ChannelPlace {
    int channel = 0;
    int transmitter = 0; // 1-16, 0 unknown
    int receiver = 0;
    double forward = 0.0; // m, midpoint relative to the reference point
    double right = 0.0;
};

struct PlanPoint {
    double east = 0.0;
    double north = 0.0;
};

class ArrayGeometry {
public:
    static constexpr int kElements = 16;

    enum class Source { Elements, OrderShifts };

    ArrayGeometry() = default;
    // `channels` output channels (the order table's count when 0).
    ArrayGeometry(const CSequenceTables& tables, const ChannelOrderTable& order, const ArrayGeometrySettings& s,
                  int channels = 0);

    const std::vector<ChannelPlace>& channels() const { return m_places; }
    const ArrayGeometrySettings& settings() const { return m_settings; }
    // The same array with the antenna or prism at another offset.
    ArrayGeometry withAntenna(double forward, double right, double up) const
    {
        ArrayGeometry g = *this;
        g.m_settings.antennaForward = forward;
        g.m_settings.antennaRight = right;
        g.m_settings.antennaUp = up;
        return g;
    }
    Source source() const { return m_source; }

    // Across-track extent of the channel midpoints (m, right positive); both 0
    // without channels.
    double leftmost() const;
    double rightmost() const;
    // Distance between the outermost midpoints.
    double swathWidth() const { return rightmost() - leftmost(); }

    // A channel's midpoint on the ground, from the antenna's position and the
    // heading of travel (radians clockwise from north). Nothing for an unknown
    // channel.
    std::optional<PlanPoint> place(int channel, PlanPoint antenna, double heading) const;
    // The reference point under the antenna at that heading.
    PlanPoint reference(PlanPoint antenna, double heading) const;

    // How far right of the reference point the midpoint of transmitter t and
    // receiver r lies when the elements sit in a row `spacing` apart.
    static double elementMidpointRight(int transmitter, int receiver, double spacing)
    {
        return ((transmitter + receiver) / 2.0 - (kElements + 1) / 2.0) * spacing;
    }

    // "T3R12" -> 3 and 12; false for anything else.
    static bool parsePair(const std::string& text, int& transmitter, int& receiver);

private:
    ArrayGeometrySettings m_settings;
    Source m_source = Source::Elements;
    std::vector<ChannelPlace> m_places;
};
