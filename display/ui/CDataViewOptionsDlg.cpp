/*
 * Builds the Data View Options dialog from the current display options and, on OK, turns the
 * edited fields into new options. The constructor fills the radio buttons and line edits from
 * DataViewOptions::From(current), and fields() reads them back. accept() closes only when Apply
 * succeeds; otherwise it shows Problem's text in red and stays open. m_result starts as the
 * current options, so chosen() returns them unchanged after Cancel.
 */
#include "CDataViewOptionsDlg.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDataViewOptionsDlg::CDataViewOptionsDlg(const DisplayOptions& current, QWidget* parent)
    : QDialog(parent), m_result(current)
{
    setObjectName(QStringLiteral("DataViewOptionsDlg"));
    setWindowTitle(QStringLiteral("OPTIONS"));
    const DataViewOptions f = DataViewOptions::From(current);

    auto* units = new QGroupBox(QStringLiteral("Units"), this);
    m_meters = new QRadioButton(QStringLiteral("&Meters"), units);
    m_feet = new QRadioButton(QStringLiteral("&Feet"), units);
    m_meters->setObjectName(QStringLiteral("Meters"));
    m_feet->setObjectName(QStringLiteral("Feet"));
    auto* ul = new QVBoxLayout(units);
    ul->addWidget(m_meters);
    ul->addWidget(m_feet);
    (f.metricUnits == 1 ? m_meters : m_feet)->setChecked(true);

    auto* scale = new QGroupBox(QStringLiteral("Vertical scale"), this);
    m_time = new QRadioButton(QStringLiteral("&Time"), scale);
    m_depth = new QRadioButton(QStringLiteral("&Depth"), scale);
    m_time->setObjectName(QStringLiteral("Time"));
    m_depth->setObjectName(QStringLiteral("Depth"));
    auto* sl = new QVBoxLayout(scale);
    sl->addWidget(m_time);
    sl->addWidget(m_depth);
    (f.depthScale ? m_depth : m_time)->setChecked(true);

    m_zero = new QLineEdit(QString::fromStdString(f.zeroLevel), this);
    m_zero->setObjectName(QStringLiteral("ZeroLevel"));
    m_velocity = new QLineEdit(QString::fromStdString(f.groundVelocity), this);
    m_velocity->setObjectName(QStringLiteral("GroundVelocity"));
    auto* velocityRow = new QHBoxLayout;
    velocityRow->addWidget(m_velocity);
    velocityRow->addWidget(new QLabel(QStringLiteral("m/\u00B5s"), this));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Zero level"), m_zero);
    form->addRow(QStringLiteral("Ground Velocity"), velocityRow);

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setStyleSheet(QStringLiteral("color: #a00000"));
    m_problem->setWordWrap(true);
    // Stays hidden until an OK fails.
    m_problem->hide();

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through the overridden accept for validation, while Cancel goes straight to
    // QDialog::reject.
    connect(box, &QDialogButtonBox::accepted, this, &CDataViewOptionsDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(units);
    top->addWidget(scale);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(form);
    main->addWidget(m_problem);
    main->addWidget(box);
}

DataViewOptions CDataViewOptionsDlg::fields() const
{
    DataViewOptions f;
    f.metricUnits = m_meters->isChecked() ? 1 : 0;
    f.depthScale = m_depth->isChecked() ? 1 : 0;
    f.zeroLevel = m_zero->text().toStdString();
    f.groundVelocity = m_velocity->text().toStdString();
    return f;
}

void CDataViewOptionsDlg::accept()
{
    const DataViewOptions f = fields();
    // nullopt means a field is not acceptable. m_result is replaced only on success.
    const auto applied = f.Apply(m_result);
    if (!applied) {
        m_problem->setText(QString::fromStdString(f.Problem()));
        m_problem->show();
        return;
    }
    m_result = *applied;
    QDialog::accept();
}
