/*
 * Shows the "Channels Order" dialog: sixteen rows of line edits and a check box bound to one page
 * of ChannelOrderTable through ChannelOrderEditor, a scroll bar that picks one of sixteen pages,
 * and Save As, Load, OK and Cancel. Every edit is stored into the table and the page is shown
 * again, so the fields always hold the normalised stored values. The working copy ch_order.cfb in
 * the settings folder is loaded on opening, rewritten by a successful OK and reloaded on Cancel.
 * The message box and file choosers are held in std::function members.
 */
#include "CChannelOrder.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
const char* const kWorkingCopy = "ch_order.cfb";
const char* const kFilter = "Channel Order (*.cfb);;All Files (*.*)";
} // namespace

CChannelOrder::CChannelOrder(ChannelOrderTable& table, std::filesystem::path settingsFolder,
                             std::function<std::vector<SlotPair>()> slotSource, QWidget* parent)
    : QDialog(parent)
    , m_table(table)
    , m_editor(table)
    , m_settingsFolder(std::move(settingsFolder))
    , m_slots(std::move(slotSource))
{
    setWindowTitle(QStringLiteral("Channels Order"));
    // Errors are shown in a critical box with the caption "Error".
    m_error = [this](const std::string& text) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(text));
    };
    m_chooseSave = [this] {
        const QString start = QString::fromStdString((m_settingsFolder / "ch_order.cfb").string());
        const QString f = QFileDialog::getSaveFileName(this, QString(), start, QString::fromLatin1(kFilter));
        // A cancelled chooser returns an empty name, and WithOrderExtension keeps it empty.
        return WithOrderExtension(f.toStdString());
    };
    m_chooseOpen = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString::fromStdString(m_settingsFolder.string()),
                                            QString::fromLatin1(kFilter))
            .toStdString();
    };

    auto* grid = new QGridLayout;
    const char* headers[] = {"N", "Table", "Configuration", "X-Shift", "Y-Shift", "Processing"};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(headers[c]), this), 0, c);
    for (int i = 0; i < kOrderPageRows; ++i) {
        RowWidgets& r = m_rows[i];
        r.number = new QLabel(this);
        r.table = new QLineEdit(this);
        r.config = new QLineEdit(this);
        // Typing stops at 19 characters, the same limit that storePage applies.
        r.config->setMaxLength(kConfigTextMax);
        r.xShift = new QLineEdit(this);
        r.yShift = new QLineEdit(this);
        r.processing = new QCheckBox(this);
        grid->addWidget(r.number, i + 1, 0);
        grid->addWidget(r.table, i + 1, 1);
        grid->addWidget(r.config, i + 1, 2);
        grid->addWidget(r.xShift, i + 1, 3);
        grid->addWidget(r.yShift, i + 1, 4);
        grid->addWidget(r.processing, i + 1, 5);
        // Leaving a field or clicking the box stores the page and shows it again.
        for (QLineEdit* e : {r.table, r.config, r.xShift, r.yShift})
            connect(e, &QLineEdit::editingFinished, this, [this] {
                // Skipped while showPage is filling the fields, so a half-filled page is never
                // read back into the table.
                if (!m_showing) {
                    storePage();
                    showPage();
                }
            });
        // clicked fires only on user clicks, not on the setChecked calls in showPage.
        connect(r.processing, &QCheckBox::clicked, this, [this] {
            storePage();
            showPage();
        });
    }
    m_scroll = new QScrollBar(Qt::Vertical, this);
    // One scroll value per page, 0..15, one page per step.
    m_scroll->setRange(0, kOrderPages - 1);
    m_scroll->setPageStep(1);
    connect(m_scroll, &QScrollBar::valueChanged, this, &CChannelOrder::scrollTo);

    auto* saveBtn = new QPushButton(QStringLiteral("Save As ..."), this);
    auto* loadBtn = new QPushButton(QStringLiteral("Load"), this);
    auto* okBtn = new QPushButton(QStringLiteral("OK"), this);
    auto* cancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    okBtn->setDefault(true);
    connect(saveBtn, &QPushButton::clicked, this, &CChannelOrder::saveAs);
    connect(loadBtn, &QPushButton::clicked, this, &CChannelOrder::load);
    connect(okBtn, &QPushButton::clicked, this, &CChannelOrder::accept);
    connect(cancelBtn, &QPushButton::clicked, this, &CChannelOrder::reject);

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addWidget(m_scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveBtn);
    buttons->addWidget(loadBtn);
    buttons->addStretch();
    buttons->addWidget(okBtn);
    buttons->addWidget(cancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // If the working copy cannot be opened, the table is left as it is.
    m_table.LoadOrder(m_settingsFolder / kWorkingCopy);
    showPage();
}

void CChannelOrder::showPage()
{
    m_showing = true;
    const auto rows = m_editor.pageRows();
    for (int i = 0; i < kOrderPageRows; ++i) {
        const OrderPageRow& v = rows[i];
        RowWidgets& r = m_rows[i];
        r.number->setText(QString::fromStdString(v.number));
        r.table->setText(QString::fromStdString(v.table));
        r.config->setText(QString::fromStdString(v.config));
        r.xShift->setText(QString::fromStdString(v.xShift));
        r.yShift->setText(QString::fromStdString(v.yShift));
        r.processing->setChecked(v.processing);
    }
    m_showing = false;
}

void CChannelOrder::storePage()
{
    std::array<OrderPageRow, kOrderPageRows> rows;
    for (int i = 0; i < kOrderPageRows; ++i) {
        const RowWidgets& r = m_rows[i];
        rows[i].table = r.table->text().toStdString();
        rows[i].config = r.config->text().toStdString();
        rows[i].xShift = r.xShift->text().toStdString();
        rows[i].yShift = r.yShift->text().toStdString();
        rows[i].processing = r.processing->isChecked();
    }
    m_editor.storePage(rows);
}

void CChannelOrder::scrollTo(int page)
{
    // A repeat of the current page is ignored; otherwise the shown page is stored before the
    // switch, so its edits are kept.
    if (page == m_editor.page())
        return;
    storePage();
    m_editor.setPage(page);
    showPage();
}

void CChannelOrder::saveAs()
{
    const std::string path = m_chooseSave();
    if (path.empty())
        return;
    // The visible page is stored first so its edits reach the file; only rows below the channel
    // count are written.
    storePage();
    if (!m_table.SaveOrder(path))
        m_error(OrderNotWrittenMessage(path));
}

void CChannelOrder::load()
{
    const std::string path = m_chooseOpen();
    if (path.empty())
        return;
    // The page number is kept, and the loaded rows of the current page are shown.
    if (m_table.LoadOrder(path))
        showPage();
}

void CChannelOrder::accept()
{
    storePage();
    // With no slot source the slot list is empty, so the channel count becomes 0.
    const auto result = m_editor.accept(m_slots ? m_slots() : std::vector<SlotPair>{},
                                        m_settingsFolder / kWorkingCopy);
    // A message can come with close set, when the order is valid but the working copy could not be
    // written.
    if (!result.message.empty())
        m_error(result.message);
    if (result.close)
        QDialog::accept();
}

void CChannelOrder::reject()
{
    // Restores the table from the working copy, dropping edits made since the last OK; if the file
    // cannot be opened, the edits stay.
    m_table.LoadOrder(m_settingsFolder / kWorkingCopy);
    QDialog::reject();
}
