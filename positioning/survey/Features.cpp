/*
 * Keeps a group's surveyed point and line features, reads them back from raw copies and writes
 * them as text files. open loads both lists and resets selection and recording. startLine,
 * lineSample and stopLine record a line from position samples; the line in progress is guarded by
 * m_lineLock, since currentLine copies it under the same lock. setPoint measures single points and
 * save writes both the export and the raw files. Both kinds of file start with a units line,
 * followed by FCODE= lines, each followed by x y z lines.
 */
#include "Features.h"

#include "FileNumbers.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {
std::string readText(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return {};
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool writeText(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f << text;
    // Closing first lets a failed flush show in the stream state that is returned.
    f.close();
    return bool(f);
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The CR of a CR LF pair is removed, so CR LF files parse like LF ones.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

bool threeNumbers(const std::string& line, FeaturePoint& p)
{
    float v[3];
    const char* s = line.c_str();
    for (float& x : v) {
        char* end = nullptr;
        // Each number starts where the previous one stopped; the line fails if any of the three is
        // missing, and text after the third is ignored.
        x = filenum::strtof(s, &end);
        if (end == s)
            return false;
        s = end;
    }
    p = {v[0], v[1], v[2]};
    return true;
}

int fcode(const std::string& line)
{
    int c = 0;
    // The code stays 0 when the line is not FCODE= followed by a number.
    std::sscanf(line.c_str(), "FCODE=%d", &c);
    return c;
}

void appendXyz(std::string& out, const FeaturePoint& p)
{
    out += filenum::format("%f %f %f\r\n", double(p.x), double(p.y), double(p.z));
}

void appendCode(std::string& out, int code)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "FCODE=%d\r\n", code);
    out += buf;
}
} // namespace

std::vector<FeaturePoint> thinLine(const std::vector<FeaturePoint>& pts)
{
    std::vector<FeaturePoint> out;
    if (pts.empty())
        return out;
    out.push_back(pts.front());
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const FeaturePoint& last = out.back();
        // A point within 0.05 of the last kept point on both x and y is dropped, but the final
        // point is always kept: (0,0), (0.03,0), (1,0), (1.02,0) keeps the first, third and
        // fourth.
        const bool near = std::fabs(pts[i].x - last.x) <= 0.05f && std::fabs(pts[i].y - last.y) <= 0.05f;
        if (!near || i + 1 == pts.size())
            out.push_back(pts[i]);
    }
    return out;
}

std::string pointsFileText(const std::vector<PointFeature>& points)
{
    std::string out = "UNITS:m\r\n";
    for (const auto& p : points) {
        appendCode(out, p.code);
        appendXyz(out, p.p);
    }
    return out;
}

std::string linesFileText(const std::vector<LineFeature>& lines)
{
    std::string out = "UNITS:m\r\n";
    for (const auto& l : lines) {
        // Lines without points are left out entirely; the others are thinned before writing.
        if (l.points.empty())
            continue;
        appendCode(out, l.code);
        for (const auto& p : thinLine(l.points))
            appendXyz(out, p);
    }
    return out;
}

std::vector<LineFeature> parseLinesFile(const std::string& text)
{
    std::vector<LineFeature> out;
    const auto lines = splitLines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (!l.empty() && l[0] == 'F') {
            out.push_back({fcode(l), {}});
            continue;
        }
        FeaturePoint p;
        if (!out.empty() && threeNumbers(l, p))
            out.back().points.push_back(p);
    }
    return out;
}

std::vector<PointFeature> parsePointsFile(const std::string& text)
{
    std::vector<PointFeature> out;
    const auto lines = splitLines(text);
    // A point needs an FCODE= line directly followed by a three-number line; otherwise the code is
    // skipped and the following line is examined in turn.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("FCODE=", 0) != 0)
            continue;
        FeaturePoint p;
        if (threeNumbers(lines[i + 1], p)) {
            out.push_back({fcode(lines[i]), p});
            ++i;
        }
    }
    return out;
}

std::string pointsFileName(int group)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "Points_G%02d.pos", group);
    return buf;
}

std::string linesFileName(int group)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "Lines_G%02d.pos", group);
    return buf;
}

void PlanScale::fit(float x, float y)
{
    // Scale is lowered until each finite coordinate times scale fits between -kOrigin and kSize -
    // kOrigin: with a bound of 100 and scale 1, x = 400 sets scale to 0.25.
    const float hi = float(kSize - kOrigin), lo = -float(kOrigin);
    for (float v : {x, y}) {
        if (!std::isfinite(v))
            continue;
        if (v * scale > hi)
            scale = hi / v;
        else if (v * scale < lo)
            scale = lo / v;
    }
}

void FeaturesLogic::open(const FeatureCodes& c, const fs::path& currentFolder, int g)
{
    codes = c;
    selectedPointCode = 0;
    selectedLineCode = 0;
    group = g;
    lines = parseLinesFile(readText(currentFolder / (linesFileName(group) + ".raw")));
    points = parsePointsFile(readText(currentFolder / (pointsFileName(group) + ".raw")));
    plan = PlanScale{};
    m_selection = kNoSelection;
    m_recording = false;
    m_lineState = 0;
    std::lock_guard lock(m_lineLock);
    m_current.clear();
}

void FeaturesLogic::startLine()
{
    std::lock_guard lock(m_lineLock);
    m_current.clear();
    // m_lineState is -1 until a valid sample arrives, 1 after each valid sample, and 0 when not
    // recording.
    m_lineState = -1;
    m_recording = true;
}

void FeaturesLogic::lineSample(const std::optional<Xyz>& p)
{
    if (!m_recording)
        return;
    // A missing sample marks the line as waiting again but keeps the points gathered so far.
    if (!p) {
        m_lineState = -1;
        return;
    }
    std::lock_guard lock(m_lineLock);
    m_current.push_back({float(p->x), float(p->y), float(p->z)});
    m_lineState = 1;
}

void FeaturesLogic::stopLine()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_lineState = 0;
    std::lock_guard lock(m_lineLock);
    // Lines of fewer than two samples are discarded, and an out-of-range selected code files the
    // line under code 0.
    if (m_current.size() >= 2) {
        const int code = selectedLineCode >= 0 && selectedLineCode < int(codes.lines.size())
                             ? codes.lines[selectedLineCode].code
                             : 0;
        lines.push_back({code, m_current});
    }
    m_current.clear();
}

std::vector<FeaturePoint> FeaturesLogic::currentLine() const
{
    std::lock_guard lock(m_lineLock);
    return m_current;
}

std::string FeaturesLogic::setPoint(SurveyPositionSource& src, const std::function<void(int)>& wait)
{
    const auto kind = src.kind();
    if (kind == SurveyPositionSource::Kind::None)
        return {};
    const bool ts = kind == SurveyPositionSource::Kind::TotalStation;
    // The second argument is 0.1 for a total station and 5.0 for GPS; no data or an inexact result
    // returns a message and adds no point.
    const MeasureResult m = measureThree(src, ts ? 0.1 : 5.0, wait);
    if (m.status == MeasureResult::NoData)
        return ts ? kNoTsData : kNoGpsData;
    if (m.status == MeasureResult::NotExact)
        return kNotExact;
    const int code = selectedPointCode >= 0 && selectedPointCode < int(codes.points.size())
                         ? codes.points[selectedPointCode].code
                         : 0;
    points.push_back({code, {float(m.mean.x), float(m.mean.y), float(m.mean.z)}});
    return {};
}

void FeaturesLogic::selectNext()
{
    const int np = int(points.size()), nl = int(lines.size());
    // Points are numbered from 0 and lines from kLineSelectionBase. With two points and one line
    // the order is none, 0, 1, kLineSelectionBase, none, and an empty list is skipped.
    if (m_selection == kNoSelection)
        m_selection = np > 0 ? 0 : nl > 0 ? kLineSelectionBase : kNoSelection;
    else if (m_selection < kLineSelectionBase)
        m_selection = m_selection + 1 < np ? m_selection + 1 : nl > 0 ? kLineSelectionBase : kNoSelection;
    else
        m_selection = m_selection + 1 - kLineSelectionBase < nl ? m_selection + 1 : kNoSelection;
}

void FeaturesLogic::deleteSelected()
{
    if (m_selection == kNoSelection)
        return;
    // An index past the end of its list is ignored, and the selection is cleared in every case.
    if (m_selection < kLineSelectionBase) {
        if (m_selection < int(points.size()))
            points.erase(points.begin() + m_selection);
    } else {
        const int k = m_selection - kLineSelectionBase;
        if (k < int(lines.size()))
            lines.erase(lines.begin() + k);
    }
    m_selection = kNoSelection;
}

int FeaturesLogic::save(const fs::path& exportFolder, const fs::path& currentFolder) const
{
    std::error_code ec;
    fs::create_directories(exportFolder, ec);
    int written = 0;
    // Only the exported files count in the result, which ranges from 0 to 2; the raw copies go to
    // currentFolder, where open reads them back.
    const std::string lt = linesFileText(lines), pt = pointsFileText(points);
    // The raw copies are what the next opening reads back: they are written
    // even when the export folder cannot take its files.
    written += writeText(exportFolder / linesFileName(group), lt);
    writeText(currentFolder / (linesFileName(group) + ".raw"), lt);
    written += writeText(exportFolder / pointsFileName(group), pt);
    writeText(currentFolder / (pointsFileName(group) + ".raw"), pt);
    return written;
}

PlanScale FeaturesLogic::fittedScale()
{
    // plan keeps its scale between calls, so it only shrinks until open resets it; the line being
    // recorded is included.
    for (const auto& p : points)
        plan.fit(p.p.x, p.p.y);
    for (const auto& l : lines)
        for (const auto& p : l.points)
            plan.fit(p.x, p.y);
    for (const auto& p : currentLine())
        plan.fit(p.x, p.y);
    return plan;
}
