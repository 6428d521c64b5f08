// Storage first: CMeaBuf has a member named slots(), which Qt's keyword macro would eat.
#include "CProfileSet.h"
#include "CFilterList.h"

#include "CDELVA_View.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLeft = PlotGeometry::kLeft;
constexpr int kTop = PlotGeometry::kTop;
constexpr int kMargin = PlotGeometry::kFrameMargin;
const char* const kWholeBlockFilter = "Delete mean trace";

QColor fromBgr(std::uint32_t c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

QFont axisFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

} // namespace

CDELVA_View::CDELVA_View(DisplayPalette& palette, QWidget* parent) : QWidget(parent), m_palette(palette)
{
    setObjectName(QStringLiteral("RadargramView"));
    setMouseTracking(true);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName(QStringLiteral("RadargramScrollBar"));
    m_scroll->setRange(0, 0);
    m_scroll->hide(); // shown once a profile is reset into the view
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CDELVA_View::onScrollAction);
    connect(m_scroll, &QScrollBar::valueChanged, this, &CDELVA_View::onScrollValue);
    rebuildTitles();
}

CDELVA_View::~CDELVA_View() = default;

void CDELVA_View::setSources(Sources s)
{
    m_src = std::move(s);
    rebuildTitles();
    update();
}

bool CDELVA_View::measuring() const
{
    return m_src.measuring && m_src.measuring();
}

DisplayOptions CDELVA_View::options() const
{
    return m_src.options ? m_src.options() : DisplayOptions{};
}

CProfile* CDELVA_View::displayedProfile() const
{
    CProfileSet* set = m_src.profiles;
    if (!set || !set->isOpen)
        return nullptr;
    const int ch = set->displayedChannel;
    if (ch < 0 || ch >= int(set->profiles.size()) || !set->profiles[std::size_t(ch)])
        return nullptr;
    return set->profiles[std::size_t(ch)].get();
}

ProfileScale CDELVA_View::scale() const
{
    ProfileScale s;
    CProfileSet* set = m_src.profiles;
    if (set && !set->profiles.empty() && set->profiles.front()) {
        const CProfile& p0 = *set->profiles.front();
        s.interval = p0.interval;
        s.frequencySteps = p0.frequencySteps;
        s.systemCalibration = p0.systemCalibration;
    }
    if (const CProfile* p = displayedProfile())
        s.samples = p->samples;
    return s;
}

PlotGeometry CDELVA_View::plotGeometry() const
{
    return PlotGeometry::ForClient(width(), height());
}

// ---------------------------------------------------------------- requests

void CDELVA_View::loadProfile(CProfileSet& set)
{
    m_src.profiles = &set;
    redraw(2);
}

void CDELVA_View::redraw(int type)
{
    if (type == 1) {
        m_state.redrawMode = RedrawFromMemory;
    } else if (type == 2) {
        m_state.firstTrace = 0;
        m_state.verticalOffset = 0;
        reset();
        return;
    }
    update();
}

void CDELVA_View::reset()
{
    const CProfile* p = displayedProfile();
    m_state.redrawMode = ReloadFromFiles;
    m_state.newData = false;
    m_state.drawnTraces = p ? p->tracesStored : 0;
    // A profile reopened shorter than the window shown keeps its end in view.
    const int w = std::max(plotGeometry().width, 0);
    m_state.firstTrace = std::clamp(m_state.firstTrace, 0, std::max(0, m_state.drawnTraces - w));
    m_wasMeasuring = measuring();
    m_window.Invalidate();
    updateScrollBar();
    m_scroll->show();
    rebuildTitles();
    m_rowMapSamples = -1; // rebuilt before the next draw
    update();
    emit readoutChanged();
}

void CDELVA_View::newTraces()
{
    if (!measuring()) {
        // Traces handed over while idle come from the stop's storing pass or
        // a reopen (new profile objects, files complete): show the files.
        if (m_wasMeasuring) {
            // The stop stored the last traces: they stay at the right edge.
            const CProfile* p = displayedProfile();
            m_state.firstTrace = std::max(0, (p ? p->tracesStored : 0) - std::max(plotGeometry().width, 0));
        }
        reset();
        return;
    }
    m_wasMeasuring = true;
    m_state.newData = true;
    update();
}

void CDELVA_View::showChannel(int channel)
{
    CProfileSet* set = m_src.profiles;
    if (!set || channel < 0 || channel >= int(set->profiles.size()))
        return;
    set->displayedChannel = channel;
    const CProfile* p = displayedProfile();
    if (!p)
        return;
    const PlotGeometry g = plotGeometry();
    const int w = std::max(g.width, 0);
    const int stored = p->tracesStored;
    if (measuring()) {
        // Every channel's recent traces hold the newest ones: redraw from memory.
        m_state.drawnTraces = stored;
        m_state.firstTrace = std::max(0, stored - w);
        m_state.redrawMode = RedrawFromMemory;
    } else {
        // The last stored trace at the right edge, on a scroll position.
        const ScrollRange r = ScrollRangeFor(stored, w, stored);
        const int first = FirstTraceFor(r.maximum, stored, w);
        // The window reads only what it does not hold.
        m_state.redrawMode = ReloadFromFiles;
        m_state.firstTrace = first;
        m_state.drawnTraces = stored;
    }
    m_rowMapSamples = -1;
    updateScrollBar();
    update();
    emit readoutChanged();
}

bool CDELVA_View::gainUp()
{
    if (!m_palette.GainUp())
        return false;
    redraw(1);
    return true;
}

bool CDELVA_View::gainDown()
{
    if (!m_palette.GainDown())
        return false;
    redraw(1);
    return true;
}

void CDELVA_View::paletteChanged()
{
    redraw(1);
}

void CDELVA_View::optionsChanged()
{
    rebuildTitles();
    update();
    emit readoutChanged();
}

void CDELVA_View::rebuildTitles()
{
    const DisplayOptions o = options();
    m_vTitle = QString::fromStdString(VerticalTitle(o));
    m_hTitle = QString::fromStdString(HorizontalTitle(o));
}

// ---------------------------------------------------------------- scrolling

void CDELVA_View::updateScrollBar()
{
    const CProfile* p = displayedProfile();
    const PlotGeometry g = plotGeometry();
    const ScrollRange r = ScrollRangeFor(p ? p->tracesStored : 0, std::max(g.width, 0), m_state.firstTrace);
    m_updatingScroll = true;
    m_scroll->setRange(0, r.maximum);
    m_scroll->setPageStep(std::max(1, r.page));
    m_scroll->setSingleStep(5);
    m_scroll->setValue(r.position);
    m_updatingScroll = false;
}

void CDELVA_View::onScrollAction(int action)
{
    const CProfile* p = displayedProfile();
    if (!p || measuring()) {
        m_scroll->setSliderPosition(m_scroll->value());
        return;
    }
    const PlotGeometry g = plotGeometry();
    const ScrollRange r = ScrollRangeFor(p->tracesStored, std::max(g.width, 0), m_state.firstTrace);
    ScrollAction a;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: a = ScrollAction::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: a = ScrollAction::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: a = ScrollAction::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: a = ScrollAction::PageRight; break;
    case QAbstractSlider::SliderMove: a = ScrollAction::Thumb; break;
    case QAbstractSlider::SliderToMinimum:
        m_scroll->setSliderPosition(0);
        return;
    case QAbstractSlider::SliderToMaximum:
        m_scroll->setSliderPosition(r.maximum);
        return;
    default: return;
    }
    m_scroll->setSliderPosition(ScrollTo(r, a, m_state.paintedWidth, m_scroll->sliderPosition()));
}

void CDELVA_View::onScrollValue(int value)
{
    if (m_updatingScroll)
        return;
    const CProfile* p = displayedProfile();
    if (!p || measuring()) {
        updateScrollBar();
        return;
    }
    const int first = FirstTraceFor(value, p->tracesStored, std::max(plotGeometry().width, 0));
    if (first == m_state.firstTrace)
        return;
    m_state.firstTrace = first;
    m_state.redrawMode = ReloadFromFiles;
    update();
    emit readoutChanged();
}

// ---------------------------------------------------------------- events

void CDELVA_View::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(0, height() - PlotGeometry::kScrollBarHeight, width(), PlotGeometry::kScrollBarHeight);
    m_image = RadargramImage();
    m_rowMapSamples = -1;
    if (m_state.redrawMode == AppendOnly)
        m_state.redrawMode = measuring() ? RedrawFromMemory : ReloadFromFiles;
    updateScrollBar();
}

void CDELVA_View::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (measuring() || !displayedProfile())
        return;
    const PlotGeometry g = plotGeometry();
    const QPoint pos = e->position().toPoint();
    const int x = pos.x() - kLeft, y = pos.y() - kTop;
    if (!g.valid() || x < 0 || y < 0 || x >= g.width || y >= g.height)
        return;
    m_state.mouseColumn = x;
    m_state.mouseRow = y;
    emit plotMouseMoved(x, y);
    emit readoutChanged();
}

ReadoutTexts CDELVA_View::readout() const
{
    const DisplayOptions o = options();
    const ProfileScale s = scale();
    const PlotGeometry g = plotGeometry();
    ReadoutInput in;
    in.firstTrace = m_state.firstTrace;
    in.drawnTraces = m_state.drawnTraces;
    in.mouseColumn = m_state.mouseColumn;
    in.mouseRow = m_state.mouseRow;
    in.verticalOffset = m_state.verticalOffset;
    in.samples = s.samples;
    in.plotHeight = std::max(g.height, 0);
    in.measuring = measuring();
    in.unitsPerTrace = UnitsPerTrace(s, o);
    in.unitsPerRow = UnitsPerRow(s, o, in.plotHeight);
    return Readout(in, o);
}

// ---------------------------------------------------------------- drawing

void CDELVA_View::ensureImage(const PlotGeometry& g)
{
    if (m_image.width() != g.width || m_image.height() != g.height) {
        m_image.Resize(g.width, g.height, ToPixels(m_palette)[63]);
        if (m_state.redrawMode == AppendOnly)
            m_state.redrawMode = RedrawFromMemory;
    }
    const CProfile* p = displayedProfile();
    const int samples = p ? p->samples : 0;
    if (m_rowMapSamples != samples || int(m_rowMap.size()) != std::min(g.height, kMaxRows)) {
        m_rowMap = BuildRowMap(g.height, samples);
        m_rowMapSamples = samples;
    }
}

bool CDELVA_View::updatePlot()
{
    CProfile* prof = displayedProfile();
    const PlotGeometry g = plotGeometry();
    if (!prof || !g.valid())
        return false;
    ensureImage(g);
    drawTraces(*prof, g, measuring());
    return true;
}

void CDELVA_View::drawTraces(CProfile& p, const PlotGeometry& g, bool meas)
{
    const bool wholeBlock = m_src.filters && m_src.filters->GetSize() > 0 && m_src.filters->Contains(kWholeBlockFilter);
    const int samples = std::max(p.samples, 0);
    PaintPlan plan;
    {
        std::unique_lock<std::mutex> lock;
        if (m_src.windowLock)
            lock = std::unique_lock<std::mutex>(*m_src.windowLock);
        const AdvanceResult a = AdvanceDraw(m_state, meas, p.tracesStored, g.width);
        if (a.scrolled > 0) {
            m_image.Scroll(a.scrolled);
            updateScrollBar();
        }
        if (meas) {
            m_window.Invalidate(); // the storing pass appends to the recent traces
        } else {
            // Only the displayed channel, only what came into view; a window
            // that changed is repainted whole.
            const bool held = m_window.holds(p, m_state.firstTrace, g.width);
            m_tracesRead += m_window.Load(p, m_state.firstTrace, g.width);
            if (!held && m_state.redrawMode == AppendOnly)
                m_state.redrawMode = RedrawFromMemory;
        }
        plan = PlanPaint(m_state, a.newTraces, g.width, int(p.recentTraces.size()), wholeBlock);
        if (plan.paint > 0 && samples > 0) {
            m_work.resize(std::size_t(plan.paint) * std::size_t(samples));
            p.CopyWindow(m_work.data(), int(p.recentTraces.size()) - plan.paint, plan.paint);
        }
    }
    const std::uint32_t empty = ToPixels(m_palette)[63];
    if (plan.full)
        m_image.FillColumns(plan.columns, g.width, empty);
    if (plan.paint <= 0)
        return;
    if (samples == 0) {
        m_image.FillColumns(plan.firstColumn, plan.firstColumn + plan.paint, empty);
        return;
    }
    const std::int16_t* src = m_work.data();
    if (m_src.filters && m_src.filters->GetSize() > 0) {
        MeasureInfo info{};
        info.samples = samples;
        info.traces = plan.paint;
        info.frequency = (p.frequencySteps != 0 && p.systemCalibration != 0)
                             ? 1.0 / (p.frequencySteps * p.systemCalibration)
                             : double(p.frequency);
        info.reserved = 0.0;
        info.antennaSeparation = p.antennaSeparation;
        info.interval = p.interval;
        info.intervalKind = p.triggerMode == 1 ? 0 : 1;
        m_filtered.resize(m_work.size());
        // A list that fails leaves the traces as stored rather than half filtered.
        if (m_src.filters->Apply(m_work.data(), m_filtered.data(), info))
            src = m_filtered.data();
    }
    m_image.PaintTraces(src, plan.paint, samples, plan.firstColumn, m_rowMap, ToPixels(m_palette), m_palette.gain);
}

bool CDELVA_View::traceAt(int channel, int column, std::vector<std::int16_t>& out) const
{
    CProfileSet* set = m_src.profiles;
    const CProfile* shown = displayedProfile();
    if (!shown || measuring() || channel < 0 || channel >= int(set->profiles.size()) || !set->profiles[std::size_t(channel)])
        return false;
    if (column < 0 || column >= m_state.paintedWidth)
        return false;
    const CProfile& p = *set->profiles[std::size_t(channel)];
    if (p.samples <= 0)
        return false;
    std::unique_lock<std::mutex> lock;
    if (m_src.windowLock)
        lock = std::unique_lock<std::mutex>(*m_src.windowLock);
    out.assign(std::size_t(p.samples), 0);
    if (&p == shown && m_window.holds(p, m_state.firstTrace, std::max(plotGeometry().width, 0))) {
        if (column >= int(p.recentTraces.size()))
            return false;
        p.CopyWindow(out.data(), column, 1);
        return true;
    }
    // Another channel: its trace at that column, straight from its file.
    return p.ReadTraces(m_state.firstTrace + column, 1, out.data()) == 1;
}

namespace {
// The ring's physical rows as a QImage, without a copy.
QImage wrap(const RadargramImage& img)
{
    return QImage(reinterpret_cast<const uchar*>(img.data()), img.width(), img.height(), img.bytesPerLine(),
                  QImage::Format_RGB32);
}

void drawRing(QPainter& p, QPoint at, const RadargramImage& img)
{
    const QImage q = wrap(img);
    const int w = img.width(), h = img.height(), o = img.origin();
    p.drawImage(at, q, QRect(o, 0, w - o, h));
    if (o > 0)
        p.drawImage(at + QPoint(w - o, 0), q, QRect(0, 0, o, h));
}
} // namespace

QImage CDELVA_View::plotImage() const
{
    if (m_image.empty())
        return {};
    QImage out(m_image.width(), m_image.height(), QImage::Format_RGB32);
    QPainter p(&out);
    drawRing(p, QPoint(0, 0), m_image);
    return out;
}

void CDELVA_View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CProfile* prof = displayedProfile();
    if (!prof) {
        drawBackground(painter);
        return;
    }
    painter.fillRect(rect(), Qt::white);
    const bool meas = measuring();
    if (meas)
        m_wasMeasuring = true;
    const PlotGeometry g = plotGeometry();
    if (!g.valid())
        return;
    ensureImage(g);
    drawTraces(*prof, g, meas);

    const int w = g.width, h = g.height;
    drawRing(painter, QPoint(kLeft, kTop), m_image);

    if (meas) {
        const int col = m_src.profiles->positionTrace - m_state.firstTrace;
        if (col >= 0 && col < w) {
            m_state.mouseColumn = col;
            painter.setPen(QPen(Qt::red, 1));
            painter.drawLine(kLeft + col, kTop, kLeft + col, kTop + h - 1);
        }
    }
    drawAxes(painter, g);
    drawMarkers(painter, g);
    if (meas)
        emit readoutChanged();
}

void CDELVA_View::drawAxes(QPainter& painter, const PlotGeometry& g)
{
    const DisplayOptions o = options();
    const ProfileScale s = scale();
    const QRect frame(kLeft - kMargin, kTop - kMargin, g.width + 2 * kMargin, g.height + 2 * kMargin);
    const int left = frame.left(), top = frame.top();
    const int right = frame.left() + frame.width() - 1, bottom = frame.top() + frame.height() - 1;
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left, bottom - top);
    painter.setFont(axisFont());
    const QFontMetrics fm(painter.font());

    const AxisTicks ht = AxisTicks::For(UnitsPerTrace(s, o));
    for (const AxisTick& t : HorizontalTicks(ht, g.width, m_state.firstTrace, UnitsPerTrace(s, o))) {
        const int x = kLeft + t.offset, len = t.major ? 8 : 4;
        painter.drawLine(x, top, x, top - len);
        painter.drawLine(x, bottom, x, bottom + len);
        if (t.major) {
            const QString text = QString::fromStdString(t.label).trimmed();
            const int tw = fm.horizontalAdvance(text);
            painter.drawText(QRect(x - tw / 2 - 1, top - 25, tw + 2, fm.height()), Qt::AlignCenter, text);
            painter.drawText(QRect(x - tw / 2 - 1, bottom + 10, tw + 2, fm.height()), Qt::AlignCenter, text);
        }
    }
    // The vertical title, turned by 90° (its top faces left), is centred on
    // the point 44 pixels left of the frame at half its height; where that
    // would put letters outside the view it moves right just enough. Its ink,
    // not its line box, decides, so the tick labels keep as much room as the
    // font allows; a tick label that would still run into it is left out.
    const QRect ink = fm.tightBoundingRect(m_vTitle); // x along the text, y from the baseline
    const int cy = top + frame.height() / 2;
    int cx = left - 44;
    const int across = ink.height();
    cx = std::max(cx, across / 2 + 1);
    // Rotated by −90°, text x runs up the screen and text y runs right.
    const int baseline = cx - (ink.top() + ink.bottom()) / 2;
    const int along = ink.width();
    m_vTitleBox = QRect(cx - across / 2, cy - along / 2, across, along);
    painter.save();
    painter.translate(baseline, cy);
    painter.rotate(-90);
    painter.drawText(QPoint(-ink.left() - along / 2, 0), m_vTitle);
    painter.restore();
    const int titleW = std::max(fm.horizontalAdvance(m_vTitle), fm.horizontalAdvance(m_hTitle)) + 4;
    painter.drawText(QRect(left + frame.width() / 2 - titleW / 2, top - 44, titleW, fm.height()),
                     Qt::AlignHCenter | Qt::AlignTop, m_hTitle);

    m_vLabelBoxes.clear();
    const AxisTicks vt = AxisTicks::For(UnitsPerRow(s, o, g.height));
    for (const AxisTick& t : VerticalTicks(vt, g.height, o.zeroLevel)) {
        const int y = kTop + t.offset, len = t.major ? 8 : 4;
        painter.drawLine(left, y, left - len, y);
        painter.drawLine(right, y, right + len, y);
        if (t.major) {
            const QString text = QString::fromStdString(t.label).trimmed();
            const int tw = fm.horizontalAdvance(text);
            painter.drawText(QRect(right + 10, y - 5, tw + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
            const QRect box(left - 10 - tw, y - 5, tw, fm.height());
            const QRect labelInk = fm.tightBoundingRect(text).translated(box.left(), box.top() + fm.ascent());
            if (labelInk.intersects(m_vTitleBox.adjusted(-1, 0, 1, 0)))
                continue;
            painter.drawText(box, Qt::AlignRight | Qt::AlignTop, text);
            m_vLabelBoxes.push_back(labelInk);
        }
    }

    // The display gain, at the right end of the title line.
    const QString gain = QStringLiteral("Gain: %1").arg(m_palette.gain);
    const int gw = fm.horizontalAdvance(gain);
    painter.drawText(QRect(right - gw, top - 44, gw + 2, fm.height()), Qt::AlignRight | Qt::AlignTop, gain);
    m_gainText = gain;

    if (o.zeroLevel > 0 && o.zeroLevel < g.height) {
        const int y = kTop + o.zeroLevel;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        const QPoint l[3] = {{left - 40, y - 6}, {left - 40, y + 6}, {left - 30, y}};
        const QPoint r[3] = {{right + 40, y - 6}, {right + 40, y + 6}, {right + 30, y}};
        painter.drawPolygon(l, 3);
        painter.drawPolygon(r, 3);
        painter.setBrush(Qt::NoBrush);
    }
}

void CDELVA_View::drawMarkers(QPainter& painter, const PlotGeometry& g)
{
    const CProfileSet* set = m_src.profiles;
    if (!set)
        return;
    painter.setPen(Qt::NoPen);
    for (const Marker& m : set->markers.markers()) {
        const int d = m.trace - m_state.firstTrace;
        if (d < 6 || d > g.width - 6)
            continue;
        const std::uint32_t bgr = m.type == 9 ? 0 : (m_src.markerColour ? m_src.markerColour(m.type) : 0);
        painter.setBrush(fromBgr(bgr));
        const int x = kLeft + d;
        const QPoint t[3] = {{x - 6, kTop + 10}, {x + 6, kTop + 10}, {x, kTop - 5}};
        painter.drawPolygon(t, 3);
    }
    painter.setBrush(Qt::NoBrush);
}

void CDELVA_View::drawBackground(QPainter& painter)
{
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // The start-up picture: a small radargram of one buried pipe.
    constexpr int pw = 240, ph = 150;
    QImage pic(pw, ph, QImage::Format_RGB32);
    for (int x = 0; x < pw; ++x) {
        const double dx = (x - pw / 2) / 40.0;
        const double apex = 45 + 30 * (std::sqrt(1 + dx * dx) - 1) * 2.5;
        for (int y = 0; y < ph; ++y) {
            double v = 0;
            if (y >= 8 && y < 16)
                v = (y < 12 ? 1 : -1);
            const double d = y - apex;
            if (d > -6 && d < 6)
                v += std::sin(d / 6.0 * 3.14159) * 0.8;
            const int grey = std::clamp(int(128 + v * 110), 0, 255);
            pic.setPixel(x, y, qRgb(grey, grey, grey));
        }
    }
    const QPoint at((width() - pw) / 2, (height() - ph) / 2 - 12);
    painter.drawImage(at, pic);
    painter.setPen(Qt::black);
    painter.drawRect(QRect(at, QSize(pw, ph)).adjusted(-1, -1, 0, 0));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    painter.setFont(f);
    painter.drawText(QRect(at.x(), at.y() + ph + 4, pw, 22), Qt::AlignCenter, QStringLiteral("DELVASoft"));
}
