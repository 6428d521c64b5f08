/*
 * Builds the Trace Test dialog around a TraceTestLogic. A row of controls, fixed at
 * kDialogControlsHeight, sits at the bottom, and the wiggle cells are painted by hand in the area
 * above it. The buttons read the controls into a Controls value and call the logic. The logic
 * answers through valuesChanged, which moves the slider and position edit, and through
 * tracesChanged, which repaints only the trace area. The dialog keeps no traces of its own; every
 * paint reads them from the logic.
 */
#include "CRTraceDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

using namespace tracecells;

namespace {
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter must not end the dialog or press a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

CRTraceDlg::CRTraceDlg(TraceTestLogic& logic, int cellChannels, std::function<std::string(int)> channelName,
                       int samples, int stacks, int signalPosition, int steps, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_cellChannels(cellChannels), m_channelName(std::move(channelName))
{
    setWindowTitle(QStringLiteral("Trace Test"));
    setObjectName(QStringLiteral("TraceTestDlg"));
    resize(900, 600);

    auto* controls = new QWidget(this);
    controls->setFixedHeight(kDialogControlsHeight);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(6, 4, 6, 4);
    m_test = button(QStringLiteral("&Test"), "TestButton", controls);
    m_close = button(QStringLiteral("&Close"), "CloseButton", controls);
    m_resampling = new QCheckBox(QStringLiteral("Resampling"), controls);
    m_resampling->setObjectName(QStringLiteral("ResamplingBox"));
    m_search = button(QStringLiteral("Search for Time &Zero"), "SearchButton", controls);
    m_channel = new QLineEdit(QStringLiteral("1"), controls);
    m_channel->setObjectName(QStringLiteral("ChannelEdit"));
    m_channel->setFixedWidth(40);
    auto* zeroLabel = new QLabel(QStringLiteral("&Time Zero"), controls);
    m_slider = new QSlider(Qt::Horizontal, controls);
    m_slider->setObjectName(QStringLiteral("TimeZeroSlider"));
    // The range covers the whole signal-position range, up to tracesearch::kMaxPosition.
    m_slider->setRange(0, 65535);
    zeroLabel->setBuddy(m_slider);
    m_position = new QLineEdit(controls);
    m_position->setObjectName(QStringLiteral("PositionEdit"));
    m_position->setFixedWidth(70);
    row->addWidget(m_test);
    row->addWidget(m_resampling);
    row->addWidget(m_search);
    row->addWidget(new QLabel(QStringLiteral("ch.:"), controls));
    row->addWidget(m_channel);
    row->addWidget(zeroLabel);
    // Stretch factor 1 gives the slider all the width left over by the fixed-width controls.
    row->addWidget(m_slider, 1);
    row->addWidget(m_position);
    row->addWidget(m_close);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the controls to the bottom and leaves the empty area that traceArea
    // reports and paintEvent fills.
    v->addStretch(1);
    v->addWidget(controls);

    connect(m_test, &QPushButton::clicked, this, [this] { m_logic.test(readControls()); });
    connect(m_search, &QPushButton::clicked, this, [this] { m_logic.search(readControls()); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_slider, &QSlider::valueChanged, this, &CRTraceDlg::onSlider);

    // The callbacks must be in place before open(), because open validates and runs the first
    // test, and that fires both callbacks.
    m_logic.valuesChanged = [this] { showValues(); };
    m_logic.tracesChanged = [this] { update(traceArea()); };
    m_logic.open(samples, stacks, signalPosition, steps);
}

CRTraceDlg::~CRTraceDlg()
{
    // The logic is held by reference and keeps these std::function members; clearing them stops
    // later tests from calling into a destroyed dialog.
    m_logic.valuesChanged = nullptr;
    m_logic.tracesChanged = nullptr;
}

QRect CRTraceDlg::traceArea() const
{
    // Clamped to 0 when the dialog is shorter than the control row.
    return QRect(0, 0, width(), std::max(height() - kDialogControlsHeight, 0));
}

TraceTestLogic::Controls CRTraceDlg::readControls() const
{
    TraceTestLogic::Controls c;
    c.resampling = m_resampling->isChecked();
    bool ok = false;
    const int ch = m_channel->text().trimmed().toInt(&ok);
    // Text that does not parse becomes channel 0, which search rejects with its range message.
    c.searchChannel = ok ? ch : 0;
    const int pos = m_position->text().trimmed().toInt(&ok);
    // A position that does not parse falls back to the logic's current position.
    c.signalPosition = ok ? pos : m_logic.signalPosition();
    return c;
}

void CRTraceDlg::showValues()
{
    // setValue emits valueChanged. Without this flag, onSlider would call slider(), which
    // validates, runs a test and calls showValues again, so one update would run extra tests.
    m_settingSlider = true;
    m_slider->setValue(m_logic.signalPosition());
    m_settingSlider = false;
    m_position->setText(QString::number(m_logic.signalPosition()));
}

void CRTraceDlg::onSlider(int value)
{
    if (m_settingSlider)
        return;
    // Every step of a drag runs a test.
    m_logic.slider(value);
}

void CRTraceDlg::keyPressEvent(QKeyEvent* e)
{
    // Swallowed so that QDialog does not accept and close on Return or Enter.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CRTraceDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect a = traceArea();
    const CellLayout l = layoutCells(a.left(), a.top(), a.width(), a.height(), m_cellChannels);
    TraceCellPainter::drawFrame(p, l);
    // The frame is always drawn; cells are drawn only in a drawable area whose cells have a
    // positive size.
    if (!l.drawable || l.cellWidth <= 0 || l.cellHeight <= 0)
        return;
    const TraceTestBuffers& t = m_logic.traces();
    for (int c = 0; c < TraceTestBuffers::kChannels; ++c) {
        const int n = std::min<int>(t.counts[std::size_t(c)], TraceTestBuffers::kSamples);
        // The layout has max(cellChannels, 8) cells, so a channel beyond the configuration has no
        // cell and is skipped.
        if (n <= 0 || c >= l.count)
            continue;
        // begin clears the cell image, and end copies it to cell c's position after the curve and
        // texts are drawn.
        m_painter.begin(l);
        m_painter.curve(t.channel(c), n, m_logic.resampling());
        const std::string name = m_channelName ? m_channelName(c) : std::string();
        m_painter.texts(QString::fromStdString(name), dcValue(t.channel(c), n));
        m_painter.end(p, l, c);
    }
}
