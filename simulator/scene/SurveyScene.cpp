/*
 * Turns the text of a scene into a SurveyScene. Each line is split into words with '#' comments
 * dropped, and the first line that has words must be "delva-scene 1". Every later line begins with
 * a keyword that is sent to a parser; the parser checks how many values there are and the range of
 * each through LineReader. Results go into a local scene that is moved into the output only when
 * the whole text passes, so a failure leaves the output untouched. Seven keywords may appear only
 * once, the four item kinds up to kMaxItems each, and an origin and at least one profile are
 * required.
 */
#include "SurveyScene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Every plane coordinate in the scene must lie within this many metres of the origin, east and
// north.
constexpr double kMaxPlane = 100000.0; // m from the origin

// A value's name for error messages and its inclusive allowed range.
struct Field {
    const char* name;
    double lo, hi;
};

// Holds one split line: word 0 is the keyword, and value indices start at 0 after it. The caller
// only builds one from a non-empty word list, which keyword() and values() rely on.
class LineReader {
public:
    LineReader(int line, std::vector<std::string> words) : m_line(line), m_words(std::move(words)) {}

    const std::string& keyword() const { return m_words[0]; }
    std::size_t values() const { return m_words.size() - 1; }
    const std::string& word(std::size_t i) const { return m_words[i + 1]; }

    // Value i as a number within the field's range.
    bool number(std::size_t i, const Field& f, double& out, std::string& error) const
    {
        // from_chars must use up the whole word, so "1.5m" and "+3" are rejected; "inf" and "nan"
        // do parse but isfinite turns them away.
        const std::string& s = word(i);
        double v = 0.0;
        const char* b = s.data();
        const char* e = b + s.size();
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) {
            error = where(f.name) + "'" + s + "' is not a number";
            return false;
        }
        // Both bounds are inclusive: SPEED 0.05 passes and 0.04 fails.
        if (v < f.lo || v > f.hi) {
            error = where(f.name) + s + " is outside " + text(f.lo) + " to " + text(f.hi);
            return false;
        }
        out = v;
        return true;
    }

    // Between `least` and `most` values, with the usage in the message.
    bool count(std::size_t least, std::size_t most, const char* usage, std::string& error) const
    {
        // Both limits are inclusive; with 6 and 7 an optional last value is allowed.
        if (values() >= least && values() <= most)
            return true;
        error = "line " + std::to_string(m_line) + ": " + keyword() + " takes " + usage + ", found " +
                std::to_string(values()) + (values() == 1 ? " value" : " values");
        return false;
    }

    std::string where(const char* field) const
    {
        return "line " + std::to_string(m_line) + ": " + keyword() + " " + field + ": ";
    }
    std::string at() const { return "line " + std::to_string(m_line) + ": "; }

private:
    // Prints a bound in the shortest form that reads back as the same double.
    static std::string text(double v)
    {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }

    int m_line;
    std::vector<std::string> m_words;
};

// Space, tab and CR separate words, so lines that end in CRLF split cleanly. '#' ends the line
// even inside a word: "1.5#x" gives "1.5".
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size() || line[i] == '#')
            break;
        const std::size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
            ++i;
        out.push_back(line.substr(b, i - b));
    }
    return out;
}

// Profile names are 1 to 64 characters from letters, digits, '_', '-' and '.'.
bool plainName(const std::string& s)
{
    if (s.empty() || s.size() > 64)
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

// Shared by every keyword that takes plane coordinates, so all of them obey the kMaxPlane bound.
const Field kEast{"EAST", -kMaxPlane, kMaxPlane};
const Field kNorth{"NORTH", -kMaxPlane, kMaxPlane};
const Field kEast1{"EAST1", -kMaxPlane, kMaxPlane};
const Field kNorth1{"NORTH1", -kMaxPlane, kMaxPlane};
const Field kEast2{"EAST2", -kMaxPlane, kMaxPlane};
const Field kNorth2{"NORTH2", -kMaxPlane, kMaxPlane};
const Field kStrength{"STRENGTH", -4.0, 4.0};

bool parseOrigin(const LineReader& r, SurveyScene& s, std::string& error)
{
    // Checks only that the kind word exists; each kind then checks its own exact value count.
    if (r.values() < 1) {
        error = r.at() + "origin takes utm ZONE EASTING NORTHING or geographic LAT LON";
        return false;
    }
    const std::string& kind = r.word(0);
    if (kind == "utm") {
        if (!r.count(4, 4, "utm ZONE EASTING NORTHING", error))
            return false;
        const std::string& z = r.word(1);
        int zone = 0;
        const char* b = z.data();
        const char* e = b + z.size();
        // The zone is digits followed by exactly one letter, N or S. "32N" gives zone 32 in the
        // north; "32", "32n" and "32NX" fail. When no digits parse, ec is set and the word fails
        // even if the hemisphere test would pass.
        const auto res = std::from_chars(b, e, zone);
        const char hemi = res.ptr + 1 == e ? *res.ptr : '\0';
        if (res.ec != std::errc() || zone < 1 || zone > 60 || (hemi != 'N' && hemi != 'S')) {
            error = r.where("ZONE") + "'" + z + "' is not a UTM zone such as 32N or 33S";
            return false;
        }
        s.originKind = SurveyScene::OriginKind::Utm;
        s.utmZone = zone;
        s.southern = hemi == 'S';
        // Easting must lie between 100000 and 900000 m and northing between 0 and 10000000 m; the
        // zone is stored before these checks run.
        return r.number(2, {"EASTING", 100000.0, 900000.0}, s.originEasting, error) &&
               r.number(3, {"NORTHING", 0.0, 10000000.0}, s.originNorthing, error);
    }
    if (kind == "geographic") {
        if (!r.count(3, 3, "geographic LAT LON", error))
            return false;
        s.originKind = SurveyScene::OriginKind::Geographic;
        return r.number(1, {"LAT", -80.0, 84.0}, s.originLatitude, error) &&
               r.number(2, {"LON", -180.0, 180.0}, s.originLongitude, error);
    }
    error = r.where("KIND") + "'" + kind + "' is neither utm nor geographic";
    return false;
}

bool parseProfile(const LineReader& r, SurveyScene& s, std::set<std::string>& names, std::string& error)
{
    if (!r.count(6, 6, "NAME EAST NORTH HEADING SPEED LENGTH", error))
        return false;
    SceneProfile p;
    p.name = r.word(0);
    if (!plainName(p.name)) {
        error = r.where("NAME") + "'" + p.name + "' is not a plain name (letters, digits, '_', '-', '.')";
        return false;
    }
    // The shared set rejects a name already used by an earlier profile in the same text.
    if (!names.insert(p.name).second) {
        error = r.where("NAME") + "'" + p.name + "' names an earlier profile too";
        return false;
    }
    if (!r.number(1, kEast, p.start.east, error) || !r.number(2, kNorth, p.start.north, error) ||
        !r.number(3, {"HEADING", -360.0, 360.0}, p.heading, error) ||
        !r.number(4, {"SPEED", 0.05, 10.0}, p.speed, error) ||
        !r.number(5, {"LENGTH", 0.1, 10000.0}, p.length, error))
        return false;
    // Puts the heading in [0, 360): -90 becomes 270, and both 360 and -360 become 0.
    p.heading = std::fmod(p.heading + 360.0, 360.0);
    s.profiles.push_back(p);
    return true;
}

bool parsePipe(const LineReader& r, SurveyScene& s, std::string& error)
{
    if (!r.count(6, 7, "EAST1 NORTH1 EAST2 NORTH2 DEPTH DIAMETER [STRENGTH]", error))
        return false;
    ScenePipe p;
    // STRENGTH is read only when a seventh value exists; otherwise the ScenePipe default of 1
    // stays.
    if (!r.number(0, kEast1, p.a.east, error) || !r.number(1, kNorth1, p.a.north, error) ||
        !r.number(2, kEast2, p.b.east, error) || !r.number(3, kNorth2, p.b.north, error) ||
        !r.number(4, {"DEPTH", 0.0, 30.0}, p.depth, error) ||
        !r.number(5, {"DIAMETER", 0.005, 5.0}, p.diameter, error) ||
        (r.values() > 6 && !r.number(6, kStrength, p.strength, error)))
        return false;
    // Ends less than 1 cm apart are rejected, so the pipe always has a direction.
    if (std::hypot(p.b.east - p.a.east, p.b.north - p.a.north) < 0.01) {
        error = r.where("EAST2 NORTH2") + "the pipe's ends are the same point";
        return false;
    }
    s.pipes.push_back(p);
    return true;
}

bool parseVoid(const LineReader& r, SurveyScene& s, std::string& error)
{
    if (!r.count(6, 7, "EAST1 NORTH1 EAST2 NORTH2 TOP BOTTOM [STRENGTH]", error))
        return false;
    ScenePoint a, b;
    SceneVoid v;
    if (!r.number(0, kEast1, a.east, error) || !r.number(1, kNorth1, a.north, error) ||
        !r.number(2, kEast2, b.east, error) || !r.number(3, kNorth2, b.north, error) ||
        !r.number(4, {"TOP", 0.0, 30.0}, v.top, error) || !r.number(5, {"BOTTOM", 0.0, 30.0}, v.bottom, error) ||
        (r.values() > 6 && !r.number(6, kStrength, v.strength, error)))
        return false;
    // The corners may be given in any order but must differ by at least 1 cm on each axis, so the
    // rectangle has area.
    if (std::abs(a.east - b.east) < 0.01 || std::abs(a.north - b.north) < 0.01) {
        error = r.where("EAST2 NORTH2") + "the void's corners must differ in east and in north";
        return false;
    }
    // Depths grow downward, so the bottom must be strictly greater than the top; equal values
    // fail.
    if (v.bottom <= v.top) {
        error = r.where("BOTTOM") + "the bottom must lie below the top";
        return false;
    }
    // Sorts the corners: (5, 2) and (1, 8) give min (1, 2) and max (5, 8).
    v.min = {std::min(a.east, b.east), std::min(a.north, b.north)};
    v.max = {std::max(a.east, b.east), std::max(a.north, b.north)};
    s.voids.push_back(v);
    return true;
}

bool parseLayer(const LineReader& r, SurveyScene& s, std::string& error)
{
    if (!r.count(1, 4, "DEPTH [STRENGTH [SLOPE_EAST SLOPE_NORTH]]", error))
        return false;
    // Allowed counts are 1, 2 or 4; three values would give only one slope.
    if (r.values() == 3) {
        error = r.at() + "layer takes both slopes or neither (SLOPE_EAST SLOPE_NORTH)";
        return false;
    }
    SceneLayer l;
    if (!r.number(0, {"DEPTH", 0.0, 50.0}, l.depth, error) ||
        (r.values() > 1 && !r.number(1, kStrength, l.strength, error)) ||
        (r.values() > 2 && (!r.number(2, {"SLOPE_EAST", -1.0, 1.0}, l.slopeEast, error) ||
                            !r.number(3, {"SLOPE_NORTH", -1.0, 1.0}, l.slopeNorth, error))))
        return false;
    s.layers.push_back(l);
    return true;
}

} // namespace

bool parseSurveyScene(const std::string& text, SurveyScene& out, std::string& error)
{
    error.clear();
    // The size is checked before any parsing; kMaxBytes is 1 << 20 bytes.
    if (text.size() > SurveyScene::kMaxBytes) {
        error = "the scene is larger than 1 MB";
        return false;
    }
    SurveyScene s;
    // `names` guards against repeated profile names, and `singles` against repeated once-only
    // keywords.
    std::set<std::string> names, singles;
    bool header = false;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A final line without a newline is still read, and a trailing newline adds no empty line
        // because pos then reaches the end.
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        // Every physical line is counted, including blank and comment lines, so messages give the
        // line numbers an editor shows.
        ++lineNo;
        // Text holding a NUL byte is rejected.
        if (line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(lineNo) + ": not text (a NUL byte)";
            return false;
        }
        std::vector<std::string> words = split(line);
        if (words.empty())
            continue;
        const LineReader r(lineNo, std::move(words));
        const std::string& k = r.keyword();
        if (!header) {
            // Compared word by word, so "delva-scene 1  # note" is also a valid header.
            if (k != "delva-scene" || r.values() != 1 || r.word(0) != "1") {
                error = r.at() + "a scene starts with the line 'delva-scene 1'";
                return false;
            }
            header = true;
            continue;
        }
        const bool single = k == "origin" || k == "altitude" || k == "velocity" || k == "element-spacing" ||
                            k == "antenna" || k == "transit" || k == "stand";
        // A repeated keyword fails before its values are parsed.
        if (single && !singles.insert(k).second) {
            error = r.at() + k + " is given twice";
            return false;
        }
        bool ok = true;
        if (k == "origin")
            ok = parseOrigin(r, s, error);
        else if (k == "altitude")
            ok = r.count(1, 1, "METRES", error) && r.number(0, {"METRES", -1000.0, 9000.0}, s.altitude, error);
        else if (k == "velocity")
            ok = r.count(1, 1, "M_PER_NS", error) && r.number(0, {"M_PER_NS", 0.01, 0.3}, s.velocity, error);
        else if (k == "element-spacing")
            ok = r.count(1, 1, "METRES", error) && r.number(0, {"METRES", 0.01, 1.0}, s.elementSpacing, error);
        else if (k == "antenna")
            ok = r.count(2, 2, "FORWARD RIGHT", error) &&
                 r.number(0, {"FORWARD", -10.0, 10.0}, s.antennaForward, error) &&
                 r.number(1, {"RIGHT", -10.0, 10.0}, s.antennaRight, error);
        else if (k == "transit")
            ok = r.count(1, 1, "SECONDS", error) && r.number(0, {"SECONDS", 0.0, 3600.0}, s.transit, error);
        else if (k == "stand")
            ok = r.count(1, 1, "SECONDS", error) && r.number(0, {"SECONDS", 0.0, 3600.0}, s.stand, error);
        else if (k == "profile" || k == "pipe" || k == "void" || k == "layer") {
            const std::size_t have = k == "profile" ? s.profiles.size()
                                     : k == "pipe"  ? s.pipes.size()
                                     : k == "void"  ? s.voids.size()
                                                    : s.layers.size();
            // The count is checked before the new line is parsed, so each kind stops at exactly
            // kMaxItems.
            if (have >= SurveyScene::kMaxItems) {
                error = r.at() + "more than " + std::to_string(SurveyScene::kMaxItems) + " " + k + " lines";
                return false;
            }
            ok = k == "profile" ? parseProfile(r, s, names, error)
                 : k == "pipe"  ? parsePipe(r, s, error)
                 : k == "void"  ? parseVoid(r, s, error)
                                : parseLayer(r, s, error);
        } else {
            error = r.at() + "unknown keyword '" + k + "'";
            return false;
        }
        if (!ok)
            return false;
    }
    // Text holding only blank or comment lines never sets the header and ends here.
    if (!header) {
        error = "the scene is empty (it starts with the line 'delva-scene 1')";
        return false;
    }
    // Of the once-only keywords only origin is required; the others keep the defaults of
    // SurveyScene.
    if (!singles.count("origin")) {
        error = "the scene has no origin line";
        return false;
    }
    if (s.profiles.empty()) {
        error = "the scene has no profile line";
        return false;
    }
    // The output changes only here, after every line and every final check has passed.
    out = std::move(s);
    return true;
}

bool loadSurveyScene(const std::string& path, SurveyScene& out, std::string& error)
{
    // Opened in binary mode so the bytes arrive as they are; split deals with any CR.
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot be read";
        return false;
    }
    std::string text;
    char buf[65536];
    // The last, short read sets failbit but still has gcount() > 0, so its bytes are added before
    // the loop ends.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        text.append(buf, std::size_t(f.gcount()));
        // Stops as soon as the text passes the limit, so a huge file is never read to its end.
        if (text.size() > SurveyScene::kMaxBytes) {
            error = path + ": the scene is larger than 1 MB";
            return false;
        }
    }
    // Reaching the end of the file sets only eof and fail; bad() marks a real read error.
    if (f.bad()) {
        error = path + ": cannot be read";
        return false;
    }
    if (!parseSurveyScene(text, out, error)) {
        // The parser's message, which starts with the line number, gets the path in front.
        error = path + ": " + error;
        return false;
    }
    return true;
}
