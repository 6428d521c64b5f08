/*
 * Implements two dialogs over logic objects owned elsewhere. CFixModesDlg copies eight fix-quality
 * flags from GpsShared into a FixModesLogic, shows them as check boxes and writes them back only
 * on OK. CPositioningDlg edits the caller's PositioningParamsLogic. showLogic copies logic to
 * widgets, takeFields copies widgets back, and every action runs takeFields, then the logic call,
 * then showLogic, so the logic stays the source of what is shown. While a measurement runs, the
 * dialog locks: inputs are disabled and OK becomes Close.
 */
#include "CPositioningDlg.h"

#include "ArrayPlanView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QComboBox* listOf(const std::vector<std::string>& texts)
{
    auto* c = new QComboBox;
    for (const auto& t : texts)
        c->addItem(QString::fromStdString(t));
    return c;
}

void pick(QComboBox* c, int i)
{
    // Any out-of-range index, including -1, falls back to the first entry. For example, a stored
    // baud index of 12 in a list of 8 selects entry 0.
    c->setCurrentIndex(i >= 0 && i < c->count() ? i : 0);
}
} // namespace

CFixModesDlg::CFixModesDlg(GpsShared& gps, QWidget* parent) : QDialog(parent), m_gps(gps)
{
    setWindowTitle(QStringLiteral("GPS Fix Quality field in NMEA string"));
    m_logic.load(gps);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QString::fromLatin1(FixModesLogic::kTitle)));
    // Boxes are numbered by fix quality 1 to 8 and stored at q-1.
    for (int q = 1; q <= 8; ++q) {
        auto* b = new QCheckBox(QString::fromStdString(FixModesLogic::boxTexts()[std::size_t(q - 1)]));
        b->setChecked(m_logic.boxes[std::size_t(q - 1)]);
        m_boxes[std::size_t(q - 1)] = b;
        v->addWidget(b);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &CFixModesDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CFixModesDlg::reject);
}

void CFixModesDlg::accept()
{
    // The boxes are read back only here, so Cancel leaves GpsShared untouched.
    for (int i = 0; i < 8; ++i)
        m_logic.boxes[std::size_t(i)] = m_boxes[std::size_t(i)]->isChecked();
    m_logic.store(m_gps);
    QDialog::accept();
}

CPositioningDlg::CPositioningDlg(PositioningParamsLogic& logic, GpsShared& gps, std::vector<SerialPortInfo> ports,
                                 QWidget* parent)
    : QDialog(parent), m_logic(logic), m_gpsShared(gps), m_ports(std::move(ports))
{
    using L = PositioningParamsLogic;
    setWindowTitle(QStringLiteral("Positioning Parameters"));
    auto* v = new QVBoxLayout(this);
    auto* modes = new QHBoxLayout;
    m_gps = new QCheckBox(QStringLiteral("&GPS"));
    m_ts = new QCheckBox(QStringLiteral("&Total Station"));
    m_none = new QCheckBox(QStringLiteral("&Without Positioning"));
    for (auto* b : {m_gps, m_ts, m_none})
        modes->addWidget(b);
    v->addLayout(modes);

    auto* f = new QFormLayout;
    m_port = new QComboBox;
    m_port->setEditable(true); // a device path the list does not know (a pseudo-terminal)
    for (const auto& p : m_ports)
        m_port->addItem(QString::fromStdString(p.label), QString::fromStdString(p.device));
    m_baud = listOf(L::baudTexts());
    m_parity = listOf(L::parityTexts());
    m_bits = listOf(L::dataBitsTexts());
    m_stop = listOf(L::stopBitsTexts());
    m_protocol = listOf(L::protocolTexts());
    m_output = listOf(L::outputFormatTexts());
    m_station = listOf(L::stationTexts());
    f->addRow(QStringLiteral("Port"), m_port);
    f->addRow(QStringLiteral("Baudrate"), m_baud);
    f->addRow(QStringLiteral("Parity"), m_parity);
    f->addRow(QStringLiteral("Number of bits"), m_bits);
    f->addRow(QStringLiteral("Stop bit"), m_stop);
    f->addRow(QStringLiteral("Protocol"), m_protocol);
    f->addRow(QStringLiteral("Output format"), m_output);
    f->addRow(QStringLiteral("Total Station"), m_station);
    v->addLayout(f);

    auto* centre = new QGroupBox(QStringLiteral("Center of the local coordinate system"));
    auto* cf = new QFormLayout(centre);
    m_lat = new QLineEdit;
    m_lon = new QLineEdit;
    m_alt = new QLineEdit;
    for (auto* e : {m_lat, m_lon, m_alt})
        e->setValidator(new QDoubleValidator(e));
    cf->addRow(QStringLiteral("LAT"), m_lat);
    cf->addRow(QStringLiteral("LON"), m_lon);
    cf->addRow(QStringLiteral("ALT"), m_alt);
    m_centre = new QPushButton(QStringLiteral("&Set center of the local coordinate system (Y - North)"));
    cf->addRow(m_centre);
    v->addWidget(centre);

    auto* test = new QHBoxLayout;
    m_x = new QLineEdit(QStringLiteral("-"));
    m_y = new QLineEdit(QStringLiteral("-"));
    m_z = new QLineEdit(QStringLiteral("-"));
    for (auto* e : {m_x, m_y, m_z}) {
        e->setReadOnly(true);
        test->addWidget(e);
    }
    v->addLayout(test);

    m_note = new QLabel;
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    m_note->hide();
    v->addWidget(m_note);

    auto* buttons = new QHBoxLayout;
    m_fixModes = new QPushButton(QStringLiteral("Legal Fix Modes"));
    m_apply = new QPushButton(QStringLiteral("&Apply Changes"));
    auto* ok = m_ok = new QPushButton(QStringLiteral("&OK"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    for (auto* b : {m_fixModes, m_apply, ok, cancel})
        buttons->addWidget(b);
    v->addLayout(buttons);

    connect(m_gps, &QCheckBox::clicked, this, [this] { chooseMode(PositioningParamsLogic::Mode::Gps); });
    connect(m_ts, &QCheckBox::clicked, this, [this] { chooseMode(PositioningParamsLogic::Mode::TotalStation); });
    connect(m_none, &QCheckBox::clicked, this, [this] { chooseMode(PositioningParamsLogic::Mode::None); });
    connect(m_centre, &QPushButton::clicked, this, [this] {
        takeFields();
        m_logic.setCentreButton();
        showLogic();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (m_logic.isMeasuring()) // started while the dialog was open
            return lockForMeasurement();
        takeFields();
        m_logic.apply();
        showLogic();
    });
    connect(m_fixModes, &QPushButton::clicked, this, [this] {
        CFixModesDlg dlg(m_gpsShared, this);
        dlg.exec();
    });
    connect(ok, &QPushButton::clicked, this, &CPositioningDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // open() runs before showLogic so the widgets show the loaded values. The lock check comes
    // after, so the fields are filled before they are disabled.
    m_logic.open();
    showLogic();
    if (m_logic.isMeasuring())
        lockForMeasurement();
}

void CPositioningDlg::lockForMeasurement()
{
    // Look, but do not touch: every field stays visible and nothing applies.
    m_locked = true;
    m_note->setText(QString::fromLatin1(PositioningParamsLogic::kMeasuring));
    m_note->show();
    // OK and Cancel stay enabled so the dialog can still be closed.
    for (QWidget* w : std::initializer_list<QWidget*>{m_gps, m_ts, m_none, m_port, m_baud, m_parity, m_bits, m_stop,
                                                      m_protocol, m_output, m_station, m_lat, m_lon, m_alt, m_centre,
                                                      m_apply, m_fixModes})
        w->setEnabled(false);
    m_ok->setText(QStringLiteral("&Close"));
}

// Empty while the note is hidden, even if it holds text.
QString CPositioningDlg::noteText() const { return m_note->isHidden() ? QString() : m_note->text(); }

void CPositioningDlg::chooseMode(PositioningParamsLogic::Mode m)
{
    takeFields();
    m_logic.chooseMode(m);
    showLogic();
}

void CPositioningDlg::showLogic()
{
    using M = PositioningParamsLogic::Mode;
    m_showing = true;
    m_gps->setChecked(m_logic.mode == M::Gps);
    m_ts->setChecked(m_logic.mode == M::TotalStation);
    m_none->setChecked(m_logic.mode == M::None);
    const SerialSettings& s = m_logic.serial;
    // The stored device first; else the list entry at the stored index.
    int row = -1;
    // A stored device wins, and the last matching row is kept. An unknown stored device is shown
    // as typed text, leaving the current row as is. With no device, the stored port index is used
    // and falls back to 0 when out of range.
    for (int i = 0; i < m_port->count() && !s.device.empty(); ++i)
        if (m_port->itemData(i).toString().toStdString() == s.device)
            row = i;
    if (row < 0 && !s.device.empty())
        m_port->setEditText(QString::fromStdString(s.device));
    else
        pick(m_port, row >= 0 ? row : s.port);
    pick(m_baud, s.baudrate);
    pick(m_parity, s.parity);
    pick(m_bits, s.bits);
    pick(m_stop, s.stopBit);
    pick(m_protocol, m_logic.protocol);
    pick(m_output, m_logic.outputFormat);
    pick(m_station, m_logic.tsSelect);
    m_protocol->setEnabled(m_logic.protocolEnabled());
    m_output->setEnabled(m_logic.outputFormatEnabled());
    m_station->setEnabled(m_logic.stationEnabled());
    // Eleven decimals keep the stored value from being rounded away when takeFields reads the text
    // back.
    m_lat->setText(QString::number(m_logic.lat, 'f', 11));
    m_lon->setText(QString::number(m_logic.lon, 'f', 11));
    m_alt->setText(QString::number(m_logic.alt, 'f', 11));
    m_showing = false;
}

void CPositioningDlg::takeFields()
{
    SerialSettings& s = m_logic.serial;
    const QString text = m_port->currentText();
    // findText matches labels, not devices. A typed path that is no label replaces only the device
    // and keeps the old port index, while empty text leaves both unchanged.
    const int row = m_port->findText(text);
    if (row >= 0) {
        s.port = row;
        s.device = m_port->itemData(row).toString().toStdString();
    } else if (!text.isEmpty()) {
        s.device = text.toStdString();
    }
    s.baudrate = m_baud->currentIndex();
    s.parity = m_parity->currentIndex();
    s.bits = m_bits->currentIndex();
    s.stopBit = m_stop->currentIndex();
    m_logic.protocol = m_protocol->currentIndex();
    m_logic.outputFormat = m_output->currentIndex();
    m_logic.tsSelect = m_station->currentIndex();
    const auto num = [](QLineEdit* e) {
        bool ok = false;
        const double d = QLocale().toDouble(e->text(), &ok);
        return ok ? d : e->text().toDouble();
    };
    m_logic.lat = num(m_lat);
    m_logic.lon = num(m_lon);
    m_logic.alt = num(m_alt);
}

void CPositioningDlg::setTestCoordinates(const QString& x, const QString& y, const QString& z)
{
    m_x->setText(x);
    m_y->setText(y);
    m_z->setText(z);
}

QString CPositioningDlg::testCoordinates() const
{
    return m_x->text() + QLatin1Char(' ') + m_y->text() + QLatin1Char(' ') + m_z->text();
}

ArrayGeometryBox* CPositioningDlg::showArrayGeometry(const ArrayGeometry& g)
{
    // Any box shown before is destroyed and replaced, so at most one geometry box is shown.
    delete m_geometry;
    m_geometry = new ArrayGeometryBox(g, this);
    // Above the message line and the buttons.
    auto* v = static_cast<QVBoxLayout*>(layout());
    // Inserting at the note's index places the box directly above the note and the buttons.
    v->insertWidget(v->indexOf(m_note), m_geometry);
    return m_geometry;
}

void CPositioningDlg::accept()
{
    // The first OK after a measurement began locks the dialog and keeps it open. The next press,
    // now labelled Close, closes it without applying.
    if (m_logic.isMeasuring()) {
        // A measurement began while the dialog was open: say so before closing.
        if (!m_locked)
            return lockForMeasurement();
        return QDialog::accept();
    }
    takeFields();
    m_logic.apply();
    QDialog::accept();
}
