// The survey's coverage on the map: translucent swaths (where two overlap the
// colours add up and show darker), the gaps outlined in a warning colour, the
// survey's outline, the antenna's track coloured by fix quality, and a box
// with the areas.
#include "CMapControl.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// The fills are translucent, so where swaths overlap their alpha adds up and shows darker; a live
// swath has its own fill colour.
const QColor kSwathFill(0, 110, 255, 70);
const QColor kLiveFill(0, 170, 80, 90);
const QColor kSwathEdge(0, 70, 180, 160);
const QColor kGapColour(235, 40, 0);
const QColor kOutlineColour(60, 60, 60, 170);

// The trailing return gives any value outside the listed cases the same red as no fix.
QColor fixColour(FixClass c)
{
    switch (c) {
    case FixClass::FixedRtk: return {0, 160, 40};
    case FixClass::FloatRtk: return {240, 190, 0};
    case FixClass::Differential: return {0, 170, 200};
    case FixClass::Autonomous: return {240, 110, 0};
    case FixClass::None: return {210, 0, 0};
    case FixClass::TotalStation: return {130, 60, 210};
    }
    return {210, 0, 0};
}

QString area(double m2) { return QStringLiteral("%1 m²").arg(m2, 0, 'f', 1); }

// Builds rich text for the QLabel: a coloured square, a non-breaking space, then the name, so the
// pair does not wrap apart.
QString swatch(FixClass c, const QString& name)
{
    return QStringLiteral("<span style=\"color:%1\">■</span>&nbsp;%2").arg(fixColour(c).name(), name);
}

} // namespace

void CMapControl::setCoverage(MapCoverage c)
{
    m_coverage = std::move(c);
    // The label is created once, on the first call, and lets mouse events through so drags over it
    // still reach the map.
    if (!m_coverageInfo) {
        m_coverageInfo = new QLabel(this);
        m_coverageInfo->setObjectName(QStringLiteral("CoverageInfo"));
        m_coverageInfo->setTextFormat(Qt::RichText);
        m_coverageInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_coverageInfo->setStyleSheet(
            QStringLiteral("QLabel { background: rgba(255,255,255,215); color: black; padding: 4px; "
                           "border: 1px solid rgba(0,0,0,60); font-size: 11px; }"));
    }
    const QString text = coverageText();
    m_coverageInfo->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Marks each fix class that occurs in any swath, so the legend lists only classes actually
        // drawn.
        bool fixes[6] = {};
        for (const MapCoverage::Swath& s : m_coverage.swaths)
            for (FixClass f : s.fix)
                fixes[int(f)] = true;
        QStringList legend;
        // The legend order comes from this table, not from the order in which classes occur.
        const std::pair<FixClass, const char*> names[] = {
            {FixClass::FixedRtk, "fixed RTK"},   {FixClass::FloatRtk, "float"},
            {FixClass::Differential, "differential"}, {FixClass::Autonomous, "autonomous"},
            {FixClass::None, "no fix"},          {FixClass::TotalStation, "total station"}};
        for (const auto& [f, n] : names)
            if (fixes[int(f)])
                legend << swatch(f, QString::fromLatin1(n));
        // The text is escaped before newlines become <br>, so characters such as < in it are not
        // read as markup.
        QString html = text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (!legend.isEmpty())
            html += QStringLiteral("<br>") + legend.join(QStringLiteral("&nbsp; "));
        m_coverageInfo->setText(html);
        m_coverageInfo->adjustSize();
        // Anchored 8 px from the top-right corner; drawCoverageAreas moves it again on each paint
        // to follow width changes.
        m_coverageInfo->move(width() - m_coverageInfo->width() - 8, 8);
        m_coverageInfo->raise();
    }
    update();
}

QString CMapControl::coverageText() const
{
    const MapCoverage& c = m_coverage;
    // An empty result hides the info box in setCoverage.
    if (c.swaths.empty() && c.notPlaced == 0)
        return {};
    QStringList lines;
    lines << QStringLiteral("Covered %1, overlap %2").arg(area(c.coveredArea), area(c.overlapArea));
    // After the gap line comes the grid note. For example, with a gap setting of 0.5 m and a 0.3 m
    // cell, 0.3 > 0.25, so the note says gaps narrower than max(0.5, 0.9) = 0.90 m are not seen.
    if (c.gapCount > 0)
        lines << QStringLiteral("Gaps %1 in %2 (widest %3 m, counted above %4 m)")
                     .arg(area(c.gapArea))
                     .arg(c.gapCount)
                     .arg(c.widestGap, 0, 'f', 2)
                     .arg(c.gapSetting, 0, 'f', 3);
    else
        lines << QStringLiteral("No gaps wider than %1 m").arg(c.gapSetting, 0, 'f', 3);
    // A large survey is measured on a coarser grid: narrow gaps then go unseen.
    if (c.gridCell > c.gapSetting / 2)
        lines << QStringLiteral("Measured on a %1 m grid: gaps narrower than %2 m are not seen")
                     .arg(c.gridCell, 0, 'f', 3)
                     .arg(std::max(c.gapSetting, 3 * c.gridCell), 0, 'f', 2);
    // Profiles without a local centre are reported even though nothing of them is drawn.
    if (c.notPlaced > 0)
        lines << QStringLiteral("%1 profile(s) not drawn: no local centre (gps_local.csc)").arg(c.notPlaced);
    return lines.join(QLatin1Char('\n'));
}

void CMapControl::drawCoverageAreas(QPainter& p)
{
    if (m_coverageInfo && m_coverageInfo->isVisible())
        m_coverageInfo->move(width() - m_coverageInfo->width() - 8, 8);
    if (m_coverage.swaths.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The view is grown by 50 px so that culling by the bounding box does not drop swaths whose
    // edge pens reach into the view.
    const QRectF view = QRectF(rect()).adjusted(-50, -50, 50, 50);
    for (const MapCoverage::Swath& s : m_coverage.swaths) {
        // Fewer than three points enclose no area.
        if (s.outline.size() < 3)
            continue;
        QPolygonF poly;
        poly.reserve(qsizetype(s.outline.size()));
        for (const GeoPoint& g : s.outline)
            poly << toScreen(g);
        if (!poly.boundingRect().intersects(view))
            continue;
        p.setPen(QPen(kSwathEdge, 1));
        p.setBrush(s.live ? kLiveFill : kSwathFill);
        // WindingFill fills a self-overlapping outline completely, where odd-even filling would
        // leave holes.
        p.drawPolygon(poly, Qt::WindingFill);
    }
    // The survey outline is dashed and unfilled, so the swaths beneath it stay visible.
    if (m_coverage.surveyOutline.size() >= 3) {
        QPolygonF hull;
        for (const GeoPoint& g : m_coverage.surveyOutline)
            hull << toScreen(g);
        p.setPen(QPen(kOutlineColour, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(hull);
    }
    if (!m_coverage.gapEdges.empty()) {
        QPen pen(kGapColour, 2);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        // All gap edges are separate segments drawn in one drawLines call.
        QList<QLineF> lines;
        lines.reserve(qsizetype(m_coverage.gapEdges.size()));
        for (const auto& [a, b] : m_coverage.gapEdges)
            lines << QLineF(toScreen(a), toScreen(b));
        p.drawLines(lines);
    }
    p.restore();
}

void CMapControl::drawFixTrack(QPainter& p)
{
    if (m_coverage.swaths.empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const MapCoverage::Swath& s : m_coverage.swaths) {
        // A swath whose fix list does not match its track point for point is skipped rather than
        // coloured wrongly.
        if (s.track.empty() || s.fix.size() != s.track.size())
            continue;
        // Runs of one class drawn as one line; a step takes the worse class
        // of its two ends, so a lost fix shows on the way in and out.
        QPolygonF run;
        FixClass runClass = s.fix.front();
        QPointF last = toScreen(s.track.front());
        run << last;
        // A run of one point has nothing to draw.
        const auto flush = [&] {
            if (run.size() < 2)
                return;
            QPen pen(fixColour(runClass), 3);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            p.drawPolyline(run);
        };
        for (std::size_t i = 1; i < s.track.size(); ++i) {
            const QPointF pt = toScreen(s.track[i]);
            // A higher fixRank counts as worse here. With fixes Fixed, Fixed, None, Fixed, the
            // step 0–1 is fixed, while steps 1–2 and 2–3 both take None, so red covers the way
            // into and out of the lost point.
            const FixClass c = fixRank(s.fix[i]) > fixRank(s.fix[i - 1]) ? s.fix[i] : s.fix[i - 1];
            if (c != runClass) {
                flush();
                run.clear();
                // A new run begins at the previous point, so consecutive runs join without a gap.
                run << last;
                runClass = c;
            }
            run << pt;
            last = pt;
        }
        flush();
    }
    p.restore();
}
