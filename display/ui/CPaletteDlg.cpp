/*
 * Lays out the Palette Manager at fixed pixel positions: a colour bar showing m_model on the left
 * and a column of buttons to its right. Each button calls a method that changes m_model and
 * repaints the bar. The model starts as a copy of the current palette, while the gain is kept
 * aside unchanged. File and colour choice go through the chooseLoadFile, chooseSaveFile and
 * chooseColour members, which the constructor sets to Qt dialogs; an unset or cancelled chooser
 * changes nothing.
 */
#include "CPaletteDlg.h"

#include "CColorPaletteBar.h"

#include <QColorDialog>

#include <algorithm>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

namespace {
const QString kFilter = QStringLiteral("Palette (*.pal);;All Files (*.*)");
}

CPaletteDlg::CPaletteDlg(const DisplayPalette& current, const QString& settingsFolder, QWidget* parent)
    : QDialog(parent), m_gain(current.gain), m_settingsFolder(settingsFolder)
{
    setObjectName(QStringLiteral("PaletteDlg"));
    setWindowTitle(QStringLiteral("Palette Manager"));
    m_model.SetFrom(current);

    m_bar = new CColorPaletteBar(m_model, this);
    // Wide enough for its labels in the font it draws them with.
    const int barWidth = std::max(100, CColorPaletteBar::neededWidth());
    m_bar->setGeometry(10, 10, barWidth, 440);
    // Buttons sit at x 190, or further right when the bar needs it: a bar 200 wide puts them at 10
    // + 200 + 20 = 230.
    const int bx = std::max(190, 10 + barWidth + 20);
    // Matches the bar's 440-pixel height.
    m_model.SetControlHeight(440);
    connect(m_bar, &CColorPaletteBar::colourRequested, this, &CPaletteDlg::editColour);

    const struct {
        const char* text;
        const char* name;
        void (CPaletteDlg::*slot)();
    } buttons[] = {
        {"Load Palette", "LoadPalette", &CPaletteDlg::loadPalette},
        {"Save Palette", "SavePalette", &CPaletteDlg::savePalette},
        {"Add node", "AddNode", &CPaletteDlg::addNode},
        {"Interpolate", "Interpolate", &CPaletteDlg::interpolate},
        {"Default", "Default", &CPaletteDlg::setDefault},
    };
    // The five buttons sit 36 pixels apart, at y 10, 46, 82, 118 and 154.
    int y = 10;
    for (const auto& b : buttons) {
        auto* btn = new QPushButton(QString::fromLatin1(b.text), this);
        btn->setObjectName(QString::fromLatin1(b.name));
        // With auto-default off, Enter reaches only OK.
        btn->setAutoDefault(false);
        btn->setGeometry(bx, y, 110, 28);
        connect(btn, &QPushButton::clicked, this, b.slot);
        y += 36;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    ok->setGeometry(bx, 384, 110, 28);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    cancel->setGeometry(bx, 420, 110, 28);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(bx + 130, 460);

    const QString proposed = QDir(m_settingsFolder).filePath(QStringLiteral("Palette.pal"));
    chooseLoadFile = [this, proposed] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Load Palette"), proposed, kFilter);
    };
    chooseSaveFile = [this, proposed] {
        QFileDialog dlg(this, QStringLiteral("Save Palette"), proposed, kFilter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("pal"));
        // Preselects Palette.pal in the settings folder; the pal suffix is added to a name typed
        // without one.
        dlg.selectFile(proposed);
        // Cancel, or no selection, gives an empty string, which savePalette treats as nothing to
        // save.
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front()
                                                                                  : QString();
    };
    chooseColour = [this](const QColor& c) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(c, this);
        // QColorDialog returns an invalid colour on cancel, which becomes nullopt.
        if (!chosen.isValid())
            return std::nullopt;
        return chosen;
    };
}

void CPaletteDlg::loadPalette()
{
    const QString path = chooseLoadFile ? chooseLoadFile() : QString();
    // A file that cannot be read changes nothing and says nothing.
    if (!path.isEmpty() && m_model.Load(path.toStdString()))
        m_bar->update();
}

void CPaletteDlg::savePalette()
{
    const QString path = chooseSaveFile ? chooseSaveFile() : QString();
    if (!path.isEmpty())
        m_model.Save(path.toStdString());
}

void CPaletteDlg::addNode()
{
    m_model.AddNode();
    m_bar->update();
}

void CPaletteDlg::interpolate()
{
    m_model.Interpolate();
    m_bar->update();
}

void CPaletteDlg::setDefault()
{
    m_model.SetDefault();
    m_bar->update();
}

// The model keeps colours as 0x00BBGGRR with red in the low byte, so 0x00FF8000 becomes QColor(0,
// 128, 255). A negative cell, or no chooser, does nothing.
void CPaletteDlg::editColour(int cell)
{
    if (cell < 0 || !chooseColour)
        return;
    const std::uint32_t bgr = m_model.colour(cell);
    const QColor old(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
    const auto chosen = chooseColour(old);
    if (!chosen)
        return;
    // Packs the chosen colour back in the same red-low layout, then toggles the cell's node.
    m_model.SetColour(cell, std::uint32_t(chosen->red()) | (std::uint32_t(chosen->green()) << 8) |
                                (std::uint32_t(chosen->blue()) << 16));
    m_model.ToggleNode(cell);
    m_bar->update();
}
