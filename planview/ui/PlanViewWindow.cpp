/*
 * Builds the Plan View window around a PlanViewEngine that computes the mosaic on its own thread.
 * The slider and the width box change the time window through a 250 ms single-shot timer, so the
 * engine gets one window after the operator stops. The engine's change handler posts refresh to
 * the window's thread. refresh applies a snapshot only when its generation is new, and hands it to
 * the colour scale, title, tile toggle, canvas and pick layer. A 100 ms timer shows the engine's
 * progress, and every tenth tick polls the picks files.
 */
#include "PlanViewWindow.h"

#include "PlanCanvas.h"
#include "PlanTileLayer.h"
#include "PlanPickLayer.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A slider value times this is ns after time zero: value 20 is 10 ns, and the range 0–400 spans
// 0–200 ns.
constexpr double kSliderStep = 0.5; // ns per slider step

// The palette from low (bottom) to high (top) with the values at both ends.
class ColourScale : public QWidget {
public:
    explicit ColourScale(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PlanColourScale"));
        setFixedWidth(70);
    }
    void set(const std::array<std::uint32_t, 64>& colours, SliceScale scale, bool valid)
    {
        m_colours = colours;
        m_scale = scale;
        m_valid = valid;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect bar(6, 14, 18, height() - 28);
        for (int i = 0; i < 64; ++i) {
            // Band edges come from integer division of the bar height, and each band is filled one
            // row past its upper edge so rounding leaves no gap; with a 200-pixel bar, band 0
            // covers rows bottom − 3 to bottom.
            const int y0 = bar.bottom() - (i + 1) * bar.height() / 64, y1 = bar.bottom() - i * bar.height() / 64;
            p.fillRect(QRect(bar.left(), y0, bar.width(), y1 - y0 + 1), QColor::fromRgb(m_colours[std::size_t(i)]));
        }
        p.setPen(Qt::black);
        p.drawRect(bar);
        // Labels appear only when the caller marks the scale valid, which the window ties to a
        // raster of nonzero width.
        if (!m_valid)
            return;
        p.drawText(QPointF(bar.right() + 4, bar.top() + 8), QString::number(double(m_scale.high), 'f', 0));
        p.drawText(QPointF(bar.right() + 4, bar.bottom()), QString::number(double(m_scale.low), 'f', 0));
    }

private:
    std::array<std::uint32_t, 64> m_colours {};
    SliceScale m_scale;
    bool m_valid = false;
};

} // namespace

PlanViewWindow::PlanViewWindow(QWidget* parent) : QWidget(parent, Qt::Window), m_engine(std::make_unique<PlanViewEngine>())
{
    setObjectName(QStringLiteral("PlanViewWindow"));
    setWindowTitle(tr("Plan View"));
    resize(900, 640);
    // A grey ramp until the radargram's colours arrive: entry i has i × 4 in each channel.
    for (int i = 0; i < 64; ++i)
        m_colours[std::size_t(i)] = std::uint32_t(i * 0x040404);

    m_canvas = new PlanCanvas(this);
    // The new-pick time set next reads m_from and m_width, which are created below; the function
    // runs later, not here. Slider 20 with width 5 gives 10 + 2.5 = 12.5 ns.
    m_pickLayer = new PlanPickLayer(m_canvas);
    // A new pick goes to the middle of the time window shown.
    m_pickLayer->setNewPickTime([this] { return m_from->value() * kSliderStep + m_width->value() / 2; });
    m_from = new QSlider(Qt::Horizontal, this);
    m_from->setObjectName(QStringLiteral("PlanFromSlider"));
    m_from->setRange(0, int(200 / kSliderStep));
    m_width = new QDoubleSpinBox(this);
    m_width->setObjectName(QStringLiteral("PlanWidthBox"));
    m_width->setRange(0.5, 100.0);
    m_width->setSingleStep(0.5);
    m_width->setDecimals(1);
    m_width->setSuffix(QStringLiteral(" ns"));
    m_width->setValue(5.0);
    m_windowText = new QLabel(this);
    m_windowText->setObjectName(QStringLiteral("PlanWindowText"));
    m_cursor = new QLabel(this);
    m_cursor->setObjectName(QStringLiteral("PlanCursorText"));
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("PlanMessage"));
    m_message->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PlanProgress"));
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(200);
    m_progress->setVisible(false);
    m_scale = new ColourScale(this);
    m_tiles = new PlanTileLayer(this);
    m_canvas->setTileLayer(m_tiles);
    m_tilesBox = m_tiles->makeToggle(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(tr("Time window from"), this));
    controls->addWidget(m_from, 1);
    controls->addWidget(new QLabel(tr("width"), this));
    controls->addWidget(m_width);
    controls->addWidget(m_windowText);
    controls->addWidget(m_tilesBox);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_canvas, 1);
    middle->addWidget(m_scale);
    auto* status = new QHBoxLayout;
    status->addWidget(m_cursor, 1);
    status->addWidget(m_progress);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(middle, 1);
    layout->addWidget(m_message);
    layout->addLayout(status);

    // A slider dragged fires often: recompute once it rests for a moment.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(250);
    connect(m_debounce, &QTimer::timeout, this, &PlanViewWindow::windowChanged);
    // Both controls update the label at once but restart the timer, so windowChanged runs once,
    // 250 ms after the last change.
    connect(m_from, &QSlider::valueChanged, this, [this] {
        updateWindowText();
        m_debounce->start();
    });
    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this] {
        updateWindowText();
        m_debounce->start();
    });
    connect(m_canvas, &PlanCanvas::cursorMoved, this, [this](double e, double n, float v, bool inside) {
        QString t = QStringLiteral("E %1  N %2").arg(e, 0, 'f', 2).arg(n, 0, 'f', 2);
        if (inside)
            t += std::isfinite(v) ? QStringLiteral("  value %1").arg(double(v), 0, 'f', 1) : tr("  no data");
        m_cursor->setText(t);
    });
    connect(m_canvas, &PlanCanvas::traceClicked, this, [this](const QString& file, int trace) {
        if (m_open)
            m_open(file.toStdString(), trace);
    });

    // The engine calls from its thread; the window takes the snapshot on its own.
    QPointer<PlanViewWindow> self(this);
    // The handler runs on the engine's thread and queues refresh onto the window's thread; the
    // QPointer is checked both before posting and when the call runs, because the window may be
    // gone in between.
    m_engine->setChangedHandler([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->refresh();
            }, Qt::QueuedConnection);
    });
    m_poll = new QTimer(this);
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &PlanViewWindow::tick);
    m_poll->start();
    // Starts at 10 ns; this valueChanged arms the debounce like any other change.
    m_from->setValue(int(10 / kSliderStep));
    updateWindowText();
}

PlanViewWindow::~PlanViewWindow()
{
    // Cleared so the engine holds no handler into the window being destroyed.
    m_engine->setChangedHandler({});
}

void PlanViewWindow::setSurvey(std::vector<std::string> files, const SliceSettings& settings,
                               const ArrayGeometrySettings& geometry)
{
    // The window is taken straight from the controls below, so a pending debounced update would
    // only repeat it.
    m_debounce->stop();
    // The pick layer gets the settings now; its surveyChanged runs later, from refresh, once a
    // snapshot arrives.
    m_pickLayer->setSettings(settings, geometry);
    m_engine->setWindow({m_from->value() * kSliderStep, m_from->value() * kSliderStep + m_width->value(),
                         settings.measure});
    m_engine->setSurvey(std::move(files), settings, geometry);
}

void PlanViewWindow::setMapTiles(const PlanMapSource& source, SettingsStore* store)
{
    m_tiles->setSource(source);
    m_tiles->setStore(store);
    // The toggle reflects the shown snapshot's coordinate system at once instead of waiting for
    // the next refresh.
    m_tiles->updateToggle(m_canvas->snapshot().crs);
}

void PlanViewWindow::setColours(const std::array<std::uint32_t, 64>& colours)
{
    m_colours = colours;
    m_canvas->setColours(colours);
    const PlanViewSnapshot& s = m_canvas->snapshot();
    static_cast<ColourScale*>(m_scale)->set(m_colours, s.scale, s.raster.width > 0);
}

void PlanViewWindow::setLiveProfile(const std::string& channelFile, bool receiver)
{
    m_pickLayer->setLiveProfile(channelFile);
    m_engine->setLiveProfile(channelFile, receiver);
}

void PlanViewWindow::setGroundVelocity(double v)
{
    m_velocity = v;
    m_pickLayer->picks().setVelocity(v);
    updateWindowText();
}

void PlanViewWindow::setTimeWindow(double fromNs, double widthNs)
{
    // Rounded to the 0.5 ns slider grid: 12.3 ns is 24.6 steps, rounded to 25, shown as 12.5 ns.
    m_from->setValue(int(std::lround(fromNs / kSliderStep)));
    m_width->setValue(widthNs);
    // Setting the controls armed the debounce; it is stopped and the window applied now.
    m_debounce->stop();
    windowChanged();
}

QString PlanViewWindow::cursorText() const { return m_cursor->text(); }

void PlanViewWindow::windowChanged()
{
    // Starts from the engine's window so its other fields, such as the measure, are kept.
    SliceWindow w = m_engine->window();
    w.fromNs = m_from->value() * kSliderStep;
    w.toNs = w.fromNs + m_width->value();
    m_engine->setWindow(w);
}

void PlanViewWindow::updateWindowText()
{
    const double from = m_from->value() * kSliderStep, to = from + m_width->value();
    QString t = QStringLiteral("%1 – %2 ns").arg(from, 0, 'f', 1).arg(to, 0, 'f', 1);
    // Two-way travel: depth is time × velocity / 2, so 10 ns at 0.1 m/ns reads 0.5 m.
    if (m_velocity > 0)
        t += QStringLiteral("  (%1 – %2 m deep)").arg(from * m_velocity / 2, 0, 'f', 2).arg(to * m_velocity / 2, 0, 'f', 2);
    m_windowText->setText(t);
}

void PlanViewWindow::tick()
{
    // Runs every 100 ms; each tenth tick, once a second, polls the picks files.
    const bool busy = m_engine->busy();
    m_progress->setVisible(busy);
    if (busy)
        m_progress->setValue(int(std::lround(m_engine->progress() * 100)));
    // Picks written by others (the radargram, `delva pick`) show within a second.
    if (++m_ticks % 10 == 0)
        m_pickLayer->poll();
}

void PlanViewWindow::refresh()
{
    PlanViewSnapshot s = m_engine->snapshot();
    // A snapshot already shown returns early, so a repeated refresh changes nothing.
    if (s.generation == m_shownGeneration)
        return;
    m_shownGeneration = s.generation;
    m_message->setText(QString::fromStdString(s.message));
    static_cast<ColourScale*>(m_scale)->set(m_colours, s.scale, s.raster.width > 0);
    QString title = tr("Plan View");
    if (s.crs.kind != PlanCrs::Kind::None)
        title += QStringLiteral(" — ") + QString::fromStdString(s.crs.description());
    setWindowTitle(title);
    m_tiles->updateToggle(s.crs);
    // Moved last, because the message, scale, title and toggle above read s first.
    m_canvas->setSnapshot(std::move(s));
    // Called after the canvas holds the new snapshot, so the picks are placed against it.
    m_pickLayer->surveyChanged();
}
