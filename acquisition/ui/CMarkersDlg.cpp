/*
 * Builds one grid row per marker key from the MarkerTable: a check box, a colour square and a
 * comment field. Colours are written straight into the table when a square is double-clicked,
 * through chooseColour. The check boxes and comments reach the table only on accept. The table
 * holds colours as words with red in the low byte, converted to and from QColor by the helpers
 * here.
 */
#include "CMarkersDlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
// Red is the low byte, green the next and blue the third, so 0x0000FF is pure red.
QColor toQColor(std::uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
// Packing goes back through MarkerTable::rgb, so the byte order matches the table's.
std::uint32_t fromQColor(const QColor& c) { return MarkerTable::rgb(c.red(), c.green(), c.blue()); }
} // namespace

CMarkersDlg::CMarkersDlg(MarkerTable& table, QWidget* parent) : QDialog(parent), m_table(table)
{
    setWindowTitle(QStringLiteral("Markers configuration"));
    // The default chooser opens the Qt colour dialog at the current colour; closing it without a
    // choice leaves c unchanged and returns false.
    chooseColour = [this](std::uint32_t& c) {
        const QColor chosen = QColorDialog::getColor(toQColor(c), this);
        if (!chosen.isValid())
            return false;
        c = fromQColor(chosen);
        return true;
    };
    auto* v = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    v->addLayout(grid);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(14);
    for (int k = 1; k <= MarkerTable::kKeys; ++k) {
        // Keys are numbered from 1, the widget arrays from 0.
        const auto i = std::size_t(k - 1);
        m_active[i] = new QCheckBox(QStringLiteral("Key %1").arg(k), this);
        m_active[i]->setChecked(table.key(k).active);
        m_colour[i] = new QLabel(this);
        m_colour[i]->setFixedSize(40, 18);
        // Auto-fill lets the palette's window colour paint the label, which paintSquare sets.
        m_colour[i]->setAutoFillBackground(true);
        // The dialog filters the square's events so that it can catch the double-click.
        m_colour[i]->installEventFilter(this);
        paintSquare(k);
        m_text[i] = new QLineEdit(QString::fromStdString(table.key(k).text), this);
        m_text[i]->setFont(mono);
        m_text[i]->setMaxLength(int(MarkerTable::kTextMax));
        // The bar separates the stored comments: typed or pasted, it is refused.
        m_text[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), m_text[i]));
        m_text[i]->setToolTip(QStringLiteral("Up to 10 characters; \"|\" cannot be used."));
        grid->addWidget(m_active[i], int(i), 0);
        grid->addWidget(m_colour[i], int(i), 1);
        grid->addWidget(m_text[i], int(i), 2);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    v->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMarkersDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMarkersDlg::reject);
}

void CMarkersDlg::paintSquare(int key)
{
    QLabel* l = m_colour[std::size_t(key - 1)];
    QPalette p = l->palette();
    p.setColor(QPalette::Window, toQColor(m_table.key(key).colour));
    l->setPalette(p);
}

bool CMarkersDlg::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        // Finds which square was double-clicked; an event on any other object falls through to
        // QDialog.
        for (int k = 1; k <= MarkerTable::kKeys; ++k) {
            if (o != m_colour[std::size_t(k - 1)])
                continue;
            // A chosen colour takes effect at once, even if the dialog is cancelled.
            std::uint32_t c = m_table.key(k).colour;
            if (chooseColour && chooseColour(c)) {
                m_table.key(k).colour = c;
                paintSquare(k);
            }
            // A double-click on a square is consumed even when no colour was chosen.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void CMarkersDlg::accept()
{
    for (int k = 1; k <= MarkerTable::kKeys; ++k) {
        const auto i = std::size_t(k - 1);
        m_table.key(k).active = m_active[i]->isChecked();
        const std::string t = MarkerTable::cutText(m_text[i]->text().toStdString());
        // cutText trims the comment to the table's limit; an empty result is stored as a single
        // space, so a key's text is never empty.
        m_table.key(k).text = t.empty() ? " " : t;
    }
    QDialog::accept();
}
