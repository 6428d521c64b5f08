#pragma once
// "Palette Manager": edits a copy of the display palette in a colour bar:
// nodes, interpolation, the grey default, loading and saving .pal files.
// OK hands the edited colours back with the unchanged gain.

#include "CColorPalette.h"
#include "DisplayPalette.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>

class CColorPaletteBar;

class CPaletteDlg : public QDialog {
    Q_OBJECT
public:
    CPaletteDlg(const DisplayPalette& current, const QString& settingsFolder, QWidget* parent = nullptr);

    // The colours after OK (0x00RRGGBB) with the gain the dialog was opened with.
    DisplayPalette chosenPalette() const { return m_model.ToDisplay(m_gain); }
    CColorPalette& model() { return m_model; }
    CColorPaletteBar* bar() const { return m_bar; }

    // The file and colour choosers; tests put their own answers here.
    std::function<QString()> chooseLoadFile;
    std::function<QString()> chooseSaveFile;
    std::function<std::optional<QColor>(const QColor&)> chooseColour;

    void loadPalette();
    void savePalette();
    void addNode();
    void interpolate();
    void setDefault();
    void editColour(int cell);

private:
    CColorPalette m_model;
    std::int16_t m_gain;
    QString m_settingsFolder;
    CColorPaletteBar* m_bar = nullptr;
};
