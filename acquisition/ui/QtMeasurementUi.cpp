/*
 * Shows the measurement's alerts and prompts as modal Qt dialogs, and plays its sounds. Every
 * dialog goes through run(), which keeps a stack of open dialogs so that closeAlerts() can end the
 * newest two with the result kClosed; callers tell that result apart from accept and cancel.
 * waitingAlert polls a tick callback every 200 ms and shows the text set by waitingProgress.
 * Sounds go to a TonePlayer, by default the sound-card player owned here, with the system bell as
 * the fallback when playing fails.
 */
#include "QtMeasurementUi.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QFormLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A result besides Accepted (1) and Rejected (0), so each caller can tell a close by closeAlerts
// from the operator's own choice.
constexpr int kClosed = 2; // ended by the close-alerts message

QLabel* textLabel(const std::string& text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setWordWrap(true);
    l->setMinimumWidth(360);
    // The labels take no clicks or text selection.
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

// The common frame of the alerts: caption "Alert", the texts, and the row the
// buttons go into.
QHBoxLayout* alertFrame(QDialog& d, std::initializer_list<std::string> texts)
{
    d.setWindowTitle(QStringLiteral("Alert"));
    auto* v = new QVBoxLayout(&d);
    for (const auto& t : texts)
        v->addWidget(textLabel(t, &d));
    auto* row = new QHBoxLayout;
    v->addLayout(row);
    return row;
}

QPushButton* button(const char* text, QWidget* parent, QBoxLayout* row)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    // Auto-default is off, so only the button given setDefault answers Enter, not whichever one
    // has focus.
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

// The stop-position alert: F2, F3 and F4 act once per key press.
class StopPositionDialog final : public QDialog {
public:
    std::function<void(int)> onKey;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const int k = e->key();
        if (k == Qt::Key_F2 || k == Qt::Key_F3 || k == Qt::Key_F4) {
            // Auto-repeated presses of a held key are ignored, so a held F2 retries only once.
            if (!e->isAutoRepeat() && onKey)
                onKey(k);
            // The three keys never reach QDialog, whether they were acted on or not.
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

} // namespace

QWidget* QtMeasurementUi::parent() const
{
    // With no parent set, the active window is used as the parent.
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

int QtMeasurementUi::run(QDialog& d)
{
    // The stack follows the nesting of exec() calls: an alert opened from inside another is popped
    // before the outer one.
    m_open.emplace_back(&d);
    const int r = d.exec();
    m_open.pop_back();
    return r;
}

void QtMeasurementUi::alert(const std::string& text)
{
    QDialog d(parent());
    QHBoxLayout* row = alertFrame(d, {text});
    QPushButton* ok = button("OK (Enter)", &d, row);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    run(d);
}

bool QtMeasurementUi::question(const std::string& text, const std::string& question)
{
    QDialog d(parent());
    QHBoxLayout* row = alertFrame(d, {text, question});
    QPushButton* yes = button("YES (Enter)", &d, row);
    QPushButton* no = button("NO (Escape)", &d, row);
    yes->setDefault(true);
    QObject::connect(yes, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(no, &QPushButton::clicked, &d, &QDialog::reject);
    return run(d) == QDialog::Accepted;
}

MeasurementUi::WaitResult QtMeasurementUi::waitingAlert(const std::string& text, const std::function<bool()>& tick)
{
    QDialog d(parent());
    QHBoxLayout* row = alertFrame(d, {text});
    // Starts with any progress text set before the alert opened.
    auto* progress = textLabel(m_progressText.toStdString(), &d);
    // Index 1 puts the label right below the alert's text and above the button row.
    static_cast<QBoxLayout*>(d.layout())->insertWidget(1, progress);
    // waitingProgress() writes into this label while the alert is open.
    m_progress = progress;
    QPushButton* cancel = button("Cancel (Escape)", &d, row);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QTimer timer;
    timer.setInterval(200);
    // Every 200 ms the tick callback runs; a true result ends the wait as Ok.
    QObject::connect(&timer, &QTimer::timeout, &d, [&] {
        if (tick && tick())
            d.accept();
    });
    timer.start();
    const int r = run(d);
    timer.stop();
    // The text is cleared so the next waiting alert starts without it.
    m_progressText.clear();
    // Accepted means tick returned true and kClosed means closeAlerts; Cancel, Escape or closing
    // the window give Cancelled.
    return r == QDialog::Accepted ? WaitResult::Ok : r == kClosed ? WaitResult::Closed : WaitResult::Cancelled;
}

MeasurementUi::StopChoice QtMeasurementUi::stopPositionAlert(const std::string& reason,
                                                            const std::function<bool()>& retry)
{
    StopPositionDialog d;
    // The parent is set after construction because StopPositionDialog has only the default
    // constructor; the Qt::Dialog flag keeps it a window of its own.
    d.setParent(parent(), Qt::Dialog);
    d.setWindowTitle(QStringLiteral("Alert"));
    auto* v = new QVBoxLayout(&d);
    v->addWidget(textLabel("Could not read proper end-position!", &d));
    v->addWidget(textLabel(reason, &d));
    QPushButton* f2 = new QPushButton(QStringLiteral("F2:  Retry receiving end position"), &d);
    QPushButton* f3 = new QPushButton(QStringLiteral("F3:  Continue data acquisition"), &d);
    QPushButton* f4 = new QPushButton(QStringLiteral("F4:  Force Stop (with auto-ending based on wheel)"), &d);
    for (QPushButton* b : {f2, f3, f4}) {
        b->setAutoDefault(false);
        v->addWidget(b);
    }
    // Ending without any key or button, e.g. by Escape, leaves Continue.
    StopChoice choice = StopChoice::Continue;
    const auto act = [&](int key) {
        if (key == Qt::Key_F2) {
            // A retry that fails leaves the alert open for another try.
            if (retry && retry()) {
                choice = StopChoice::Retried;
                d.accept();
            }
        } else if (key == Qt::Key_F3) {
            choice = StopChoice::Continue;
            d.reject();
        } else {
            choice = StopChoice::ForceStop;
            d.accept();
        }
    };
    d.onKey = act;
    QObject::connect(f2, &QPushButton::clicked, &d, [&] { act(Qt::Key_F2); });
    QObject::connect(f3, &QPushButton::clicked, &d, [&] { act(Qt::Key_F3); });
    QObject::connect(f4, &QPushButton::clicked, &d, [&] { act(Qt::Key_F4); });
    const int r = run(d);
    // The remote stop button closes it: the operator asked for the stop, so
    // it ends as a forced stop, never by resuming the measurement.
    if (r == kClosed)
        return StopChoice::ForceStop;
    // F3, Escape or closing the window resume the measurement.
    if (r != QDialog::Accepted)
        return StopChoice::Continue;
    return choice;
}

bool QtMeasurementUi::newProfile(const std::string& folder, const std::string& name,
                                 const std::function<void()>& parameters)
{
    QDialog d(parent());
    d.setWindowTitle(QStringLiteral("NEW PROFILE"));
    auto* v = new QVBoxLayout(&d);
    auto* form = new QFormLayout;
    v->addLayout(form);
    auto* dir = new QLineEdit(QString::fromStdString(folder), &d);
    auto* file = new QLineEdit(QString::fromStdString(name), &d);
    dir->setReadOnly(true);
    file->setReadOnly(true);
    dir->setMinimumWidth(360);
    form->addRow(QStringLiteral("Directory"), dir);
    form->addRow(QStringLiteral("File name"), file);
    auto* row = new QHBoxLayout;
    v->addLayout(row);
    QPushButton* params = button("Parameters", &d, row);
    QPushButton* start = button("Start Measurement", &d, row);
    QPushButton* cancel = button("Cancel", &d, row);
    start->setDefault(true);
    // Parameters runs while this dialog stays open and does not close it.
    QObject::connect(params, &QPushButton::clicked, &d, [&] {
        if (parameters)
            parameters();
    });
    QObject::connect(start, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    return run(d) == QDialog::Accepted;
}

void QtMeasurementUi::errorBox(const std::string& text, const std::string& caption)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent());
    box.exec();
}

// The sound-card player is owned here, and m_tones points to it until setTonePlayer replaces it.
QtMeasurementUi::QtMeasurementUi(QWidget* parent)
    : m_parent(parent), m_card(std::make_unique<AlsaTonePlayer>()), m_tones(m_card.get())
{
}

QtMeasurementUi::~QtMeasurementUi() = default;

// Null restores the player made in the constructor.
void QtMeasurementUi::setTonePlayer(TonePlayer* p) { m_tones = p ? p : m_card.get(); }

const std::vector<Tone>& QtMeasurementUi::informationChime()
{
    // A rising pair: 880 Hz, a 40 ms gap, then 1320 Hz.
    static const std::vector<Tone> chime{{880, 90}, {0, 40}, {1320, 140}};
    return chime;
}

void QtMeasurementUi::beep(int frequencyHz, int durationMs)
{
    if (!m_tones->play({{frequencyHz, durationMs}}))
        QApplication::beep();
}

void QtMeasurementUi::informationSound()
{
    if (!m_tones->play(informationChime()))
        QApplication::beep();
}

void QtMeasurementUi::closeAlerts()
{
    // Sent twice: a waiting alert over a question or stop-position alert
    // closes both.
    int closed = 0;
    // Walks from the newest open dialog; null entries and dialogs already ended with kClosed are
    // skipped, and at most two are closed.
    for (auto it = m_open.rbegin(); it != m_open.rend() && closed < 2; ++it) {
        if (!*it || (*it)->result() == kClosed)
            continue;
        (*it)->done(kClosed);
        ++closed;
    }
}

void QtMeasurementUi::waitingProgress(const std::string& text)
{
    m_progressText = QString::fromStdString(text);
    // With no waiting alert open, the text is only kept for the next one.
    if (m_progress)
        m_progress->setText(m_progressText);
}

QString QtMeasurementUi::waitingProgressText() const { return m_progress ? m_progress->text() : QString(); }
