/*
 * Builds the tie-in dialog as a grid of rows, each with an ID field, three coordinate fields and a
 * Measure button, mirroring the rows held in TieInLogic. Data moves both ways: takeRow copies one
 * row's edits into m_logic.rows, and showRow writes a logic row back into its edits. Measure and
 * Save first take every row, so the logic works on what is on screen. Failures and save messages
 * go through OperatorUi, and a save that allows closing reports the file number through onSaved
 * before accepting.
 */
#include "CTieInDlg.h"

#include "OperatorUi.h"
#include "SurveyWait.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CTieInDlg::CTieInDlg(SurveyPositionSource& source, OperatorUi& ui, std::filesystem::path currentFolder,
                     std::filesystem::path exportFolder, QWidget* parent)
    : QDialog(parent), m_source(source), m_ui(ui), m_current(std::move(currentFolder)),
      m_export(std::move(exportFolder))
{
    // wait starts as surveyWait and is handed to every measure call, so replacing it before a
    // measurement changes the pause between readings.
    wait = surveyWait;
    setWindowTitle(QStringLiteral("Total Station: Tie-in Points"));
    // The logic is opened before any widget is made, because the file number label and each
    // showRow below read its state.
    m_logic.open(m_current);
    auto* v = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("First empty Total Station Position:")));
    m_fileNumber = new QLabel(QString::number(m_logic.fileNumber));
    head->addWidget(m_fileNumber);
    head->addStretch();
    v->addLayout(head);
    auto* g = new QGridLayout;
    const char* heads[] = {"ID", "X", "Y", "Z"};
    for (int c = 0; c < 4; ++c)
        g->addWidget(new QLabel(QString::fromLatin1(heads[c])), 0, c);
    for (int r = 0; r < TieInLogic::kRows; ++r) {
        Row& row = m_rows[std::size_t(r)];
        row.id = new QLineEdit;
        row.id->setValidator(new QIntValidator(0, 999999, row.id));
        g->addWidget(row.id, r + 1, 0);
        // Leaving an ID field stores the row, then runs idFieldLeft and redraws all rows, since
        // that call may change rows other than r.
        connect(row.id, &QLineEdit::editingFinished, this, [this, r] {
            takeRow(r);
            m_logic.idFieldLeft();
            for (int k = 0; k < TieInLogic::kRows; ++k)
                showRow(k);
        });
        for (int a = 0; a < 3; ++a) {
            row.xyz[std::size_t(a)] = new QLineEdit;
            row.xyz[std::size_t(a)]->setValidator(new QDoubleValidator(row.xyz[std::size_t(a)]));
            g->addWidget(row.xyz[std::size_t(a)], r + 1, a + 1);
            // Coordinate edits only store the row; nothing is redrawn, so the typed text stays as
            // entered.
            connect(row.xyz[std::size_t(a)], &QLineEdit::editingFinished, this, [this, r] { takeRow(r); });
        }
        row.measure = new QPushButton(QStringLiteral("Measure"));
        g->addWidget(row.measure, r + 1, 4);
        connect(row.measure, &QPushButton::clicked, this, [this, r] { onMeasure(r); });
        showRow(r);
    }
    v->addLayout(g);
    auto* buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("SAVE and EXIT"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(m_save, &QPushButton::clicked, this, &CTieInDlg::onSave);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CTieInDlg::showRow(int r)
{
    const TieInRow& t = m_logic.rows[std::size_t(r)];
    Row& row = m_rows[std::size_t(r)];
    row.id->setText(QString::number(t.id));
    const double v[3] = {t.x, t.y, t.z};
    for (int a = 0; a < 3; ++a)
        row.xyz[std::size_t(a)]->setText(QString::number(v[a], 'f', 6));
}

void CTieInDlg::takeRow(int r)
{
    TieInRow& t = m_logic.rows[std::size_t(r)];
    Row& row = m_rows[std::size_t(r)];
    // toInt gives 0 for empty or non-numeric text, so a cleared ID is stored as 0.
    t.id = row.id->text().toInt();
    double* v[3] = {&t.x, &t.y, &t.z};
    for (int a = 0; a < 3; ++a) {
        bool ok = false;
        const double d = QLocale().toDouble(row.xyz[std::size_t(a)]->text(), &ok);
        *v[a] = ok ? d : row.xyz[std::size_t(a)]->text().toDouble();
    }
}

void CTieInDlg::onMeasure(int r)
{
    // Every row is taken, not only r, so edits not yet committed by editingFinished reach the
    // logic before it measures.
    for (int k = 0; k < TieInLogic::kRows; ++k)
        takeRow(k);
    const std::string msg = m_logic.measure(r, m_source, wait);
    // A non-empty message means the measurement failed, and row r is not redrawn.
    if (!msg.empty()) {
        m_ui.message(msg, "", OperatorUi::Icon::Warning);
        return;
    }
    showRow(r);
}

void CTieInDlg::onSave()
{
    for (int k = 0; k < TieInLogic::kRows; ++k)
        takeRow(k);
    const auto res = m_logic.save(m_export, m_current);
    // A message may come with either outcome; only close decides whether the dialog stays open.
    if (!res.message.empty())
        m_ui.message(res.message, "", OperatorUi::Icon::Warning);
    if (!res.close)
        return;
    if (onSaved)
        onSaved(m_logic.fileNumber);
    accept();
}
