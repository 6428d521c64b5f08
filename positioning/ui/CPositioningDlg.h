#pragma once
// "Positioning Parameters": the source and its serial settings, the GPS
// protocol and output format, the station type, the legal fix modes and
// the local centre.

#include "PositioningParamsLogic.h"
#include "SerialPorts.h"

#include <QDialog>

#include <vector>

class ArrayGeometry;
class ArrayGeometryBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CFixModesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFixModesDlg(GpsShared& gps, QWidget* parent = nullptr);
    QCheckBox* box(int quality) const { return m_boxes[std::size_t(quality - 1)]; }
    void accept() override;

private:
    GpsShared& m_gps;
    FixModesLogic m_logic;
    std::array<QCheckBox*, 8> m_boxes{};
};

class CPositioningDlg : public QDialog {
    Q_OBJECT
public:
    CPositioningDlg(PositioningParamsLogic& logic, GpsShared& gps, std::vector<SerialPortInfo> ports,
                    QWidget* parent = nullptr);

    QCheckBox* gpsBox() const { return m_gps; }
    QCheckBox* tsBox() const { return m_ts; }
    QCheckBox* noneBox() const { return m_none; }
    QComboBox* portList() const { return m_port; }
    QComboBox* baudList() const { return m_baud; }
    QComboBox* parityList() const { return m_parity; }
    QComboBox* bitsList() const { return m_bits; }
    QComboBox* stopList() const { return m_stop; }
    QComboBox* protocolList() const { return m_protocol; }
    QComboBox* outputList() const { return m_output; }
    QComboBox* stationList() const { return m_station; }
    QLineEdit* latEdit() const { return m_lat; }
    QLineEdit* lonEdit() const { return m_lon; }
    QLineEdit* altEdit() const { return m_alt; }
    QPushButton* centreButton() const { return m_centre; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* fixModesButton() const { return m_fixModes; }
    QPushButton* okButton() const { return m_ok; }
    // Shown while a measurement runs; empty otherwise.
    QString noteText() const;
    // The test coordinates ("-" until a position arrives).
    void setTestCoordinates(const QString& x, const QString& y, const QString& z);
    QString testCoordinates() const;

    // Shows the plan of the array with its antenna offsets to edit (read
    // them from the box after the dialog was accepted).
    ArrayGeometryBox* showArrayGeometry(const ArrayGeometry& g);
    ArrayGeometryBox* arrayGeometryBox() const { return m_geometry; }

    void accept() override;

private:
    void chooseMode(PositioningParamsLogic::Mode m);
    void showLogic();
    void takeFields();
    void lockForMeasurement();

    PositioningParamsLogic& m_logic;
    GpsShared& m_gpsShared;
    std::vector<SerialPortInfo> m_ports;
    QCheckBox* m_gps;
    QCheckBox* m_ts;
    QCheckBox* m_none;
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_parity;
    QComboBox* m_bits;
    QComboBox* m_stop;
    QComboBox* m_protocol;
    QComboBox* m_output;
    QComboBox* m_station;
    QLineEdit* m_lat;
    QLineEdit* m_lon;
    QLineEdit* m_alt;
    QLineEdit* m_x;
    QLineEdit* m_y;
    QLineEdit* m_z;
    QPushButton* m_centre;
    QPushButton* m_apply;
    QPushButton* m_fixModes;
    QPushButton* m_ok;
    class QLabel* m_note;
    ArrayGeometryBox* m_geometry = nullptr;
    bool m_showing = false;
    bool m_locked = false;
};
