/*
 * Reads a GPX 1.1 document into waypoints and track segments. readFile loads the file in 64 KB
 * pieces under the size limit and hands the bytes to parse, which runs a Parser over them. The
 * parser walks the XML tokens through next(), which tracks the nesting depth, refuses type
 * declarations and entity references, and reports progress. The readers for waypoints, tracks and
 * segments each stop when that depth falls below where their element began. Any error clears the
 * output and reports the message with its line number.
 */
#include "GpxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace gpx {

namespace {

// One pass over one document; its counters and reader position are never reset, so each Parser is
// used once.
class Parser {
public:
    // m_size is at least 1, so the progress fraction never divides by zero.
    Parser(const QByteArray& data, const std::string& label, GpxData& out, const Progress& progress)
        : m_xml(data), m_label(label), m_out(out), m_progress(progress), m_size(std::max<qint64>(1, data.size()))
    {
    }

    bool run(std::string& error)
    {
        if (!readRoot())
            return fail(error);
        while (next()) {
            // Children are consumed by their readers, so the first end element met at this level
            // closes the root.
            if (m_xml.isEndElement())
                break; // </gpx>
            if (!m_xml.isStartElement())
                continue;
            bool ok = true;
            if (isGpx("wpt"))
                ok = readWaypoint();
            else if (isGpx("trk"))
                ok = readTrack();
            else
                ok = skip();
            if (!ok)
                return fail(error);
        }
        // A reader error not yet recorded still fails the parse.
        if (m_error.empty() && m_xml.hasError())
            m_error = m_xml.errorString().toStdString();
        if (m_error.empty()) {
            // Nothing may follow the root but comments and white space.
            while (!m_xml.atEnd() && m_error.empty())
                next();
            // After the root is closed, only errors other than a premature end count.
            if (m_error.empty() && m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                m_error = m_xml.errorString().toStdString();
        }
        if (!m_error.empty())
            return fail(error);
        return true;
    }

private:
    bool fail(std::string& error)
    {
        if (m_error.empty())
            m_error = m_xml.hasError() ? m_xml.errorString().toStdString() : "not a GPX 1.1 file";
        error = m_error + " (line " + std::to_string(m_xml.lineNumber()) + ")";
        m_out = {};
        return false;
    }

    // The next token, refusing document type declarations and entity
    // references; false at the end or on an error.
    bool next()
    {
        if (!m_error.empty())
            return false;
        // Progress is asked every 8192 tokens with the fraction of the data read so far; a false
        // answer cancels with kCancelled.
        if (m_progress && ++m_tokens % 8192 == 0 && !m_progress(double(m_xml.characterOffset()) / double(m_size))) {
            m_error = kCancelled;
            return false;
        }
        const auto t = m_xml.readNext();
        if (m_xml.hasError()) {
            m_error = m_xml.errorString().toStdString();
            return false;
        }
        switch (t) {
        case QXmlStreamReader::DTD:
            m_error = "document type declarations are not accepted";
            return false;
        case QXmlStreamReader::EntityReference:
            m_error = "entity references are not accepted";
            return false;
        case QXmlStreamReader::StartElement:
            // m_depth counts open elements; skip and the element readers compare against it to
            // find their own end tag.
            if (++m_depth > kMaxDepth) {
                m_error = "elements nested too deeply";
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        case QXmlStreamReader::EndDocument:
            // End of document stops the token loop without setting an error; each caller decides
            // whether that came too early.
            return false;
        default:
            break;
        }
        return true;
    }

    bool isGpx(const char* name) const
    {
        // Elements outside the GPX namespace never match, even with the right local name.
        return m_xml.namespaceUri() == QLatin1String(kNamespace) && m_xml.name() == QLatin1String(name);
    }

    bool readRoot()
    {
        while (next()) {
            if (!m_xml.isStartElement())
                continue;
            if (m_xml.name() != QLatin1String("gpx")) {
                m_error = "the root element is not <gpx>";
                return false;
            }
            if (m_xml.namespaceUri() != QLatin1String(kNamespace)) {
                m_error = "the root element is not in the GPX 1.1 namespace";
                return false;
            }
            // The version attribute must read exactly 1.1.
            if (m_xml.attributes().value(QLatin1String("version")) != QLatin1String("1.1")) {
                m_error = "the GPX version is not 1.1";
                return false;
            }
            return true;
        }
        if (m_error.empty())
            m_error = "no <gpx> element";
        return false;
    }

    // Skips the element just started, with everything inside.
    bool skip()
    {
        // Called just after a start element, so the depth already includes it. It returns once
        // that element's end tag brings the depth below it, for example from 3 back to 2.
        const int depth = m_depth;
        while (next())
            if (m_xml.isEndElement() && m_depth < depth)
                return true;
        if (m_error.empty())
            m_error = "the file ends inside an element";
        return false;
    }

    bool readPoint(GeoPoint& p)
    {
        const auto a = m_xml.attributes();
        bool okLat = false, okLon = false;
        const double lat = a.value(QLatin1String("lat")).toDouble(&okLat);
        const double lon = a.value(QLatin1String("lon")).toDouble(&okLon);
        if (!okLat || !okLon || !std::isfinite(lat) || !std::isfinite(lon) || lat < -90 || lat > 90 ||
            lon < -180 || lon > 180) {
            m_error = "a point has no valid lat and lon";
            return false;
        }
        // The limit counts waypoints and track points together.
        if (++m_points > kMaxPoints) {
            m_error = "more than " + std::to_string(kMaxPoints) + " points";
            return false;
        }
        p = {lat, lon};
        return true;
    }

    bool readWaypoint()
    {
        MapWaypoint w;
        if (!readPoint(w.pos))
            return false;
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isEndElement() && m_depth < depth) {
                // Names number waypoints in file order, for example "a.gpx, Waypoint 2"; the
                // <name> text goes to label instead.
                w.name = m_label + ", Waypoint " + std::to_string(++m_waypointNo);
                m_out.waypoints.push_back(std::move(w));
                return true;
            }
            if (m_xml.isStartElement()) {
                // Only a direct <name> child is read, cut to 200 characters; any other child is
                // skipped whole.
                if (isGpx("name") && m_depth == depth + 1) {
                    const QString text = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
                    --m_depth; // readElementText consumed the end tag
                    if (m_xml.hasError()) {
                        m_error = m_xml.errorString().toStdString();
                        return false;
                    }
                    w.label = text.left(200).toStdString();
                } else if (!skip()) {
                    return false;
                }
            }
        }
        if (m_error.empty())
            m_error = "the file ends inside a waypoint";
        return false;
    }

    bool readTrack()
    {
        // Every <trk> takes a number, even one that adds no segment.
        const int trackNo = ++m_trackNo;
        int segmentNo = 0;
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isEndElement() && m_depth < depth)
                return true;
            if (!m_xml.isStartElement())
                continue;
            // Only direct <trkseg> children are read; anything else in the track is skipped.
            if (isGpx("trkseg") && m_depth == depth + 1) {
                if (!readSegment(trackNo, ++segmentNo))
                    return false;
            } else if (!skip()) {
                return false;
            }
        }
        if (m_error.empty())
            m_error = "the file ends inside a track";
        return false;
    }

    bool readSegment(int trackNo, int segmentNo)
    {
        MapPolyline line;
        line.name = m_label + ", Track " + std::to_string(trackNo) + ", Track Segment: " + std::to_string(segmentNo);
        const int depth = m_depth;
        while (next()) {
            if (m_xml.isEndElement() && m_depth < depth) {
                // A segment without points is left out, but its number stays used.
                if (!line.points.empty())
                    m_out.segments.push_back(std::move(line));
                return true;
            }
            if (!m_xml.isStartElement())
                continue;
            if (isGpx("trkpt") && m_depth == depth + 1) {
                GeoPoint p;
                if (!readPoint(p))
                    return false;
                line.points.push_back(p);
            }
            // After a trkpt is read, skip consumes its children and end tag; any other child is
            // skipped the same way.
            if (!skip())
                return false;
        }
        if (m_error.empty())
            m_error = "the file ends inside a track segment";
        return false;
    }

    QXmlStreamReader m_xml;
    std::string m_label;
    GpxData& m_out;
    std::string m_error;
    int m_depth = 0;
    std::size_t m_points = 0;
    int m_waypointNo = 0;
    int m_trackNo = 0;
    const Progress& m_progress;
    qint64 m_size;
    std::size_t m_tokens = 0;
};

} // namespace

bool parse(const QByteArray& data, const std::string& label, GpxData& out, std::string& error)
{
    // Without a progress callback, reading cannot be cancelled.
    return parse(data, label, out, error, Progress());
}

bool parse(const QByteArray& data, const std::string& label, GpxData& out, std::string& error,
           const Progress& progress)
{
    out = {};
    // The limit is checked before parsing; the message states it in whole MB.
    if (data.size() > kMaxFileBytes) {
        error = "the file is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
        return false;
    }
    Parser p(data, label, out, progress);
    return p.run(error);
}

bool readFile(const std::string& path, GpxData& out, std::string& error)
{
    return readFile(path, out, error, Progress());
}

bool readFile(const std::string& path, GpxData& out, std::string& error, const Progress& progress)
{
    out = {};
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString().toStdString();
        return false;
    }
    // The reported size allows an early refusal; the piece loop below still enforces the limit on
    // what is actually read.
    if (f.size() > kMaxFileBytes) {
        error = "the file is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
        return false;
    }
    // Read in pieces: asking for the limit at once allocates all of it for
    // even the smallest file, and a special file's size says nothing.
    QByteArray data;
    char piece[64 * 1024];
    for (;;) {
        const qint64 n = f.read(piece, sizeof piece);
        if (n < 0) {
            error = f.errorString().toStdString();
            return false;
        }
        if (n == 0)
            break;
        // The check comes before appending, so the data never exceeds the limit.
        if (data.size() + n > kMaxFileBytes) {
            error = "the file is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MB";
            return false;
        }
        data.append(piece, n);
    }
    // The label is the file name without its directory.
    return parse(data, QFileInfo(f).fileName().toStdString(), out, error, progress);
}

// Message for the operator when an import fails, naming the path.
std::string failureMessage(const std::string& path)
{
    return "Failed to import file '" + path + "'. Please ensure the file is a valid 1.1 schema GPX file";
}

} // namespace gpx
