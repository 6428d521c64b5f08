/*
 * Runs the features dialog around a FeaturesLogic that holds the codes, points, lines and
 * selection. Buttons call into the logic and then repaint the plan. Starting a line also starts a
 * 500 ms timer; each tick feeds one reading from the survey source to lineSample and recolours the
 * state dot, and stopping a line halts the timer before closing the line. The plan view has no
 * data of its own and reads the logic on every paint. Closing by any path goes through done(),
 * which stops any line and saves once.
 */
#include "CFeaturesDlg.h"

#include "OperatorUi.h"
#include "SurveyWait.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The plan: the 315-pixel square with the coordinate origin at 158, 158.
class PlanView final : public QWidget {
public:
    explicit PlanView(FeaturesLogic& logic, QWidget* parent) : QWidget(parent), m_logic(logic)
    {
        // The extra pixel lets the border drawn from 0 to kSize keep its right and bottom edges
        // inside the widget.
        setFixedSize(PlanScale::kSize + 1, PlanScale::kSize + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(0, 0, PlanScale::kSize, PlanScale::kSize);
        const PlanScale s = m_logic.fittedScale();
        const auto at = [&](float x, float y) {
            // PlanScale gives coordinates in a frame where the plan square starts at kLeft, kTop.
            // Subtracting those offsets moves each point into this widget's own coordinates.
            return QPointF(s.px(x) - PlanScale::kLeft, s.py(y) - PlanScale::kTop);
        };
        // A small circle marks the coordinate origin.
        p.drawEllipse(at(0, 0), 3, 3);
        const int sel = m_logic.selection();
        const auto drawLine = [&](const std::vector<FeaturePoint>& pts, bool selected, const QColor& c) {
            if (pts.empty())
                return;
            QPainterPath path(at(pts[0].x, pts[0].y));
            for (std::size_t i = 1; i < pts.size(); ++i)
                path.lineTo(at(pts[i].x, pts[i].y));
            p.setPen(QPen(c, 1));
            p.drawPath(path);
            // A selected line is drawn three times, as is and shifted by (-2,-2) and (2,2) pixels,
            // so it stands out as a thick band.
            if (selected)
                for (int d : {-2, 2}) {
                    p.drawPath(path.translated(d, d));
                }
        };
        for (std::size_t k = 0; k < m_logic.lines.size(); ++k)
            drawLine(m_logic.lines[k].points, sel == FeaturesLogic::kLineSelectionBase + int(k), Qt::blue);
        if (m_logic.recording())
            drawLine(m_logic.currentLine(), false, Qt::darkCyan);
        for (std::size_t i = 0; i < m_logic.points.size(); ++i) {
            const QPointF c = at(m_logic.points[i].p.x, m_logic.points[i].p.y);
            // Only the selected point gets the larger hollow green ring; all others are small
            // filled red dots.
            if (int(i) == sel) {
                p.setPen(QPen(Qt::darkGreen, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c, 5, 5);
            } else {
                p.setPen(Qt::red);
                p.setBrush(Qt::red);
                p.drawEllipse(c, 2, 2);
            }
        }
    }

private:
    FeaturesLogic& m_logic;
};

} // namespace

CFeaturesDlg::CFeaturesDlg(SurveyPositionSource& source, OperatorUi& ui, const FeatureCodes& codes,
                           std::filesystem::path currentFolder, std::filesystem::path exportFolder, int group,
                           QWidget* parent)
    : QDialog(parent), m_source(source), m_ui(ui), m_current(std::move(currentFolder)),
      m_export(std::move(exportFolder))
{
    // The dialog starts with surveyWait. Because the member is public, a caller can replace it
    // before a point is set, and onSetPoint passes it to setPoint.
    wait = surveyWait;
    setWindowTitle(QStringLiteral("Point and Linear Features"));
    m_logic.open(codes, m_current, group);

    auto* h = new QHBoxLayout(this);
    auto* g = new QGridLayout;
    m_pointCodes = new QComboBox;
    for (const auto& c : m_logic.codes.points)
        m_pointCodes->addItem(QString::fromStdString(c.name), c.code);
    m_lineCodes = new QComboBox;
    for (const auto& c : m_logic.codes.lines)
        m_lineCodes->addItem(QString::fromStdString(c.name), c.code);
    m_setPoint = new QPushButton(QStringLiteral("Set a Point"));
    m_startLine = new QPushButton(QStringLiteral("Start a Line"));
    m_stopLine = new QPushButton(QStringLiteral("Stop the Line"));
    m_lineState = new QLabel;
    m_lineState->setFixedSize(14, 14);
    m_select = new QPushButton(QStringLiteral("Select Feature"));
    m_selection = new QLineEdit;
    m_selection->setReadOnly(true);
    m_selection->setMaximumWidth(50);
    m_delete = new QPushButton(QStringLiteral("Delete Feature"));
    auto* close = new QPushButton(QStringLiteral("Close and Save"));
    int r = 0;
    g->addWidget(new QLabel(QStringLiteral("Points")), r++, 0);
    g->addWidget(m_pointCodes, r++, 0, 1, 2);
    g->addWidget(m_setPoint, r++, 0);
    g->addWidget(new QLabel(QStringLiteral("Lines")), r++, 0);
    g->addWidget(m_lineCodes, r++, 0, 1, 2);
    g->addWidget(m_startLine, r, 0);
    g->addWidget(m_lineState, r++, 1);
    g->addWidget(m_stopLine, r++, 0);
    g->addWidget(m_select, r, 0);
    g->addWidget(m_selection, r++, 1);
    g->addWidget(m_delete, r++, 0);
    g->setRowStretch(r++, 1);
    g->addWidget(close, r++, 0);
    h->addLayout(g);
    m_plan = new PlanView(m_logic, this);
    h->addWidget(m_plan, 0, Qt::AlignTop);

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The reading is passed as returned, so lineSample also receives the empty optional when
        // the source has no position.
        m_logic.lineSample(m_source.read());
        const int st = m_logic.lineState();
        // A state of 1 shows a green dot and -1 a red one. Any other value clears the style.
        m_lineState->setStyleSheet(st == 1    ? QStringLiteral("background: green; border-radius: 7px;")
                                   : st == -1 ? QStringLiteral("background: red; border-radius: 7px;")
                                              : QString());
        m_plan->update();
    });
    connect(m_pointCodes, &QComboBox::currentIndexChanged, this, [this](int i) { m_logic.selectedPointCode = i; });
    connect(m_lineCodes, &QComboBox::currentIndexChanged, this, [this](int i) { m_logic.selectedLineCode = i; });
    connect(m_setPoint, &QPushButton::clicked, this, &CFeaturesDlg::onSetPoint);
    connect(m_startLine, &QPushButton::clicked, this, &CFeaturesDlg::onStartLine);
    connect(m_stopLine, &QPushButton::clicked, this, &CFeaturesDlg::onStopLine);
    connect(m_select, &QPushButton::clicked, this, [this] {
        m_logic.selectNext();
        refreshSelection();
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_logic.deleteSelected();
        refreshSelection();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    refreshSelection();
}

void CFeaturesDlg::refreshSelection()
{
    const int n = m_logic.selection();
    m_selection->setText(n < 0 ? QString() : QString::number(n % FeaturesLogic::kLineSelectionBase + 1));
    m_plan->update();
}

void CFeaturesDlg::onSetPoint()
{
    // An empty message means nothing to report. Any other text is shown as a warning, and the plan
    // is redrawn either way.
    const std::string msg = m_logic.setPoint(m_source, wait);
    if (!msg.empty())
        m_ui.message(msg, "", OperatorUi::Icon::Warning);
    m_plan->update();
}

void CFeaturesDlg::onStartLine()
{
    m_logic.startLine();
    // The timer is started after startLine, so the first sample arrives 500 ms later.
    m_timer->start();
}

void CFeaturesDlg::onStopLine()
{
    // The timer stops before stopLine, so no tick samples into a line that has already ended.
    m_timer->stop();
    m_logic.stopLine();
    m_lineState->setStyleSheet(QString());
    m_plan->update();
}

void CFeaturesDlg::done(int r)
{
    // Every way out stops a running line and saves.
    if (!m_saved) {
        // The flag is set first, so a second call to done() only closes and does not save again.
        m_saved = true;
        // This runs whether or not a line is being recorded.
        onStopLine();
        m_logic.save(m_export, m_current);
    }
    QDialog::done(r);
}
