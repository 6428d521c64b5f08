#pragma once
// "Markers configuration": per key an active check box, a colour square
// (double-click to choose) and a comment of at most ten characters.

#include "MarkerTable.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;

class CMarkersDlg final : public QDialog {
    Q_OBJECT
public:
    CMarkersDlg(MarkerTable& table, QWidget* parent = nullptr);

    QCheckBox* activeBox(int key) const { return m_active[std::size_t(key - 1)]; }
    QLineEdit* commentField(int key) const { return m_text[std::size_t(key - 1)]; }
    QLabel* colourSquare(int key) const { return m_colour[std::size_t(key - 1)]; }
    // The colour chooser (tests replace it).
    std::function<bool(std::uint32_t&)> chooseColour;

    void accept() override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void paintSquare(int key);

    MarkerTable& m_table;
    std::array<QCheckBox*, MarkerTable::kKeys> m_active{};
    std::array<QLabel*, MarkerTable::kKeys> m_colour{};
    std::array<QLineEdit*, MarkerTable::kKeys> m_text{};
};
