/*
 * Builds the Add Pick dialog: a list of the given feature codes, code and note fields, a problem
 * label that starts hidden, and OK/Cancel buttons. Choosing a list entry copies its text into the
 * code field, and OK is enabled only while that field holds something other than whitespace. On OK
 * or a double click, accept passes the trimmed code and note to PickLayer::checkText. A non-empty
 * answer is shown in the label and keeps the dialog open; an empty one closes it as accepted, and
 * code() and note() then give the trimmed texts.
 */
#include "CAddPickDlg.h"

#include "PickLayer.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CAddPickDlg::CAddPickDlg(const std::vector<std::string>& codes, const QString& place, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddPickDlg"));
    setWindowTitle(QStringLiteral("Add Pick"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(place, this));

    m_codes = new QListWidget(this);
    m_codes->setObjectName(QStringLiteral("PickCodes"));
    for (const std::string& c : codes)
        m_codes->addItem(QString::fromStdString(c));
    layout->addWidget(new QLabel(QStringLiteral("Feature code:"), this));
    layout->addWidget(m_codes);

    auto* form = new QFormLayout;
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("PickCode"));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("PickNote"));
    form->addRow(QStringLiteral("Code:"), m_code);
    form->addRow(QStringLiteral("Note:"), m_note);
    layout->addLayout(form);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("PickProblem"));
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // OK starts disabled because the code field starts empty; the textChanged lambda below is what
    // enables it.
    m_ok->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddPickDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A code from the list fills the field; a typed one serves where FCODES.TXT has none.
    connect(m_codes, &QListWidget::currentTextChanged, m_code, &QLineEdit::setText);
    // A double click goes through the overridden accept, so the text check still runs;
    // currentTextChanged has already put that code in the field.
    connect(m_codes, &QListWidget::itemDoubleClicked, this, &CAddPickDlg::accept);
    connect(m_code, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_ok->setEnabled(!t.trimmed().isEmpty()); });
    // With an empty code list the operator can only type, so focus goes straight to the code
    // field.
    if (codes.empty())
        m_code->setFocus();
    else
        m_codes->setFocus();
}

// Leading and trailing whitespace is dropped, so a code of only spaces comes back as an empty
// string.
std::string CAddPickDlg::code() const { return m_code->text().trimmed().toStdString(); }
std::string CAddPickDlg::note() const { return m_note->text().trimmed().toStdString(); }

void CAddPickDlg::accept()
{
    // Any non-empty result counts as a refusal, and its text is what the operator sees.
    const std::string why = PickLayer::checkText(code(), note());
    if (!why.empty()) {
        m_problem->setText(QString::fromStdString(why));
        m_problem->show();
        // Returning without QDialog::accept keeps the dialog open for another try.
        return;
    }
    QDialog::accept();
}
