/*
 * Runs two dialogs. CNewWheel drives a calibration run: START asks NewWheelLogic to open the
 * counter link, then a 300 ms timer polls the counter through tick and refreshes the wheel value
 * and calibration text, and the same button stops the run. OK is disabled while counting; accept
 * stops counting, stores the name and keeps the logic's result. CWheelDlg lists the wheels from
 * WheelListLogic: New runs a calibration through the replaceable runCalibration and adds its
 * result, and Delete asks first and removes the current row. After each change the list is rebuilt
 * with the row the logic returns selected.
 */
#include "CWheelDlg.h"

#include "OperatorUi.h"

#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CNewWheel::CNewWheel(bool metric, WheelCounterLink& link, OperatorUi& ui, QWidget* parent)
    : QDialog(parent), m_logic(metric), m_link(link), m_ui(ui)
{
    setWindowTitle(QStringLiteral("NEW WHEEL CALIBRATION"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral(
        "1. Press the start button.\n2. Pull the wheel over the known distance.\n3. Press the stop button.\n"
        "4. Type the distance.\n5. Type the name of the wheel.\n6. Pressing OK will save the calibration")));
    auto* f = new QFormLayout;
    m_value = new QLabel(QStringLiteral("0"));
    m_calibration = new QLabel;
    m_distance = new QLineEdit(QStringLiteral("1.0"));
    m_distance->setValidator(new QDoubleValidator(m_distance));
    // The name field starts from the logic's default name.
    m_name = new QLineEdit(QString::fromStdString(m_logic.name));
    f->addRow(QStringLiteral("Wheel value"), m_value);
    f->addRow(QStringLiteral("Calibration"), m_calibration);
    // The unit label comes from the metric flag passed to the logic.
    f->addRow(QStringLiteral("Distance ") + QString::fromLatin1(m_logic.unitLabel()), m_distance);
    f->addRow(QStringLiteral("Name"), m_name);
    v->addLayout(f);
    m_start = new QPushButton(QStringLiteral("&START"));
    v->addWidget(m_start);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = box->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("OK"));
    v->addWidget(box);
    m_timer = new QTimer(this);
    m_timer->setInterval(300);
    // Each timeout reads the counter and redraws both labels; the timer runs only between a
    // successful start and stopCounting.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_logic.tick(m_link);
        refresh();
    });
    connect(m_start, &QPushButton::clicked, this, &CNewWheel::onStart);
    // Every keystroke updates the distance, so the calibration text follows the typing. The locale
    // is parsed first, with a C-locale fallback that gives 0 for text it cannot read.
    connect(m_distance, &QLineEdit::textChanged, this, [this](const QString& t) {
        bool ok = false;
        const double d = QLocale().toDouble(t, &ok);
        m_logic.setDistance(ok ? d : t.toDouble());
        refresh();
    });
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        // On leaving the field, the name is cut to utf8Prefix of 249 bytes.
        m_name->setText(QString::fromStdString(utf8Prefix(m_name->text().toStdString(), 249)));
    });
    connect(box, &QDialogButtonBox::accepted, this, &CNewWheel::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CNewWheel::reject);
    refresh();
}

void CNewWheel::refresh()
{
    m_value->setText(QString::number(m_logic.wheelValue()));
    m_calibration->setText(QString::fromStdString(m_logic.calibrationText()));
}

void CNewWheel::onStart()
{
    // The button toggles: a click during a run stops it.
    if (m_logic.counting()) {
        stopCounting();
        return;
    }
    // A failed start shows the no-contact error and leaves the timer stopped and the buttons
    // unchanged.
    if (!m_logic.start(m_link)) {
        m_ui.message(NewWheelLogic::kNoContact, NewWheelLogic::kNoContactCaption, OperatorUi::Icon::Error);
        return;
    }
    // OK stays disabled until stopCounting runs, so the OK button cannot end a run mid-count.
    m_ok->setEnabled(false);
    m_start->setText(QStringLiteral("STOP"));
    m_timer->start();
}

void CNewWheel::stopCounting()
{
    m_timer->stop();
    m_logic.stop();
    m_start->setText(QStringLiteral("&START"));
    m_ok->setEnabled(true);
}

void CNewWheel::accept()
{
    // stopCounting also runs when no count is active; it stops the timer, calls stop and
    // re-enables OK.
    stopCounting();
    m_logic.name = m_name->text().toStdString();
    // The result is kept before closing, so the caller can read result() after exec returns.
    m_result = m_logic.accept();
    QDialog::accept();
}

void CNewWheel::reject()
{
    stopCounting();
    QDialog::reject();
}

CWheelDlg::CWheelDlg(ParameterFile& pf, bool metric, WheelCounterLink& link, OperatorUi& ui, QWidget* parent)
    : QDialog(parent), m_logic(pf), m_ui(ui)
{
    setWindowTitle(QStringLiteral("WHEELS"));
    auto* h = new QHBoxLayout(this);
    m_list = new QListWidget;
    h->addWidget(m_list);
    auto* v = new QVBoxLayout;
    m_new = new QPushButton(QStringLiteral("&New"));
    m_delete = new QPushButton(QStringLiteral("&Delete"));
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    for (auto* b : {m_new, m_delete, ok, cancel})
        v->addWidget(b);
    v->addStretch();
    h->addLayout(v);
    // The default opens a modal CNewWheel. It holds link by reference, so the link must outlive
    // this dialog. On cancel it returns false and leaves r untouched.
    runCalibration = [this, metric, &link](NewWheelLogic::Result& r) {
        CNewWheel dlg(metric, link, m_ui, this);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        r = dlg.result();
        return true;
    };
    connect(m_new, &QPushButton::clicked, this, &CWheelDlg::onNew);
    connect(m_delete, &QPushButton::clicked, this, &CWheelDlg::onDelete);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // -1 leaves no row selected at first.
    rebuild(-1);
}

void CWheelDlg::rebuild(int select)
{
    m_list->clear();
    for (const auto& n : m_logic.names())
        m_list->addItem(QString::fromStdString(n));
    // Any index outside the list, including -1, leaves no row selected.
    if (select >= 0 && select < m_list->count())
        m_list->setCurrentRow(select);
}

void CWheelDlg::onNew()
{
    // When the list cannot take another wheel, New does nothing and shows no message.
    if (!m_logic.canAdd())
        return;
    NewWheelLogic::Result r;
    if (!runCalibration || !runCalibration(r))
        return;
    // add returns the index of the new wheel, and that row is selected.
    rebuild(m_logic.add(r));
}

void CWheelDlg::onDelete()
{
    const int row = m_list->currentRow();
    // With no current row there is nothing to delete.
    if (row < 0)
        return;
    if (!m_ui.ask(WheelListLogic::kDeleteQuestion, "Warning"))
        return;
    // remove returns the row to select next.
    rebuild(m_logic.remove(row));
}
