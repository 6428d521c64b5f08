/*
 * Builds the Qt view over CChannelDlgLogic: sixteen transmitter and sixteen receiver boxes, two
 * table lists with Add and Delete, Load and Save buttons, and a read-only total. Each user action
 * goes to the logic, and the view is then refreshed from the logic through syncChecks and
 * rebuildLists. A QSignalBlocker guards every programmatic update, so refilling a widget does not
 * fire its signal back into the logic. OK and Cancel only close the dialog.
 */
#include "CChannelDlg.h"

#include "CChannelDlgLogic.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// Both default file choosers use this .cfa filter.
const QString kFilter = QStringLiteral("Channels (*.cfa);;All Files (*)");
}

CChannelDlg::CChannelDlg(CChannelDlgLogic& logic, QWidget* parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("Channel Configuration - Array"));
    // Called before the widgets exist; the rebuildLists and syncChecks at the end of the
    // constructor show its state.
    m_logic.open();

    auto* txBox = new QGroupBox(QStringLiteral("Transmitters"), this);
    auto* rxBox = new QGroupBox(QStringLiteral("Receivers"), this);
    auto* txGrid = new QGridLayout(txBox);
    auto* rxGrid = new QGridLayout(rxBox);
    for (int k = 1; k <= 16; ++k) {
        m_tx[k - 1] = new QCheckBox(QStringLiteral("T%1").arg(k), txBox);
        m_tx[k - 1]->setObjectName(QStringLiteral("T%1").arg(k));
        // Two rows of eight: k 9 lands at row 1, column 0.
        txGrid->addWidget(m_tx[k - 1], (k - 1) / 8, (k - 1) % 8);
        m_rx[k - 1] = new QCheckBox(QStringLiteral("R%1").arg(k), rxBox);
        m_rx[k - 1]->setObjectName(QStringLiteral("R%1").arg(k));
        rxGrid->addWidget(m_rx[k - 1], (k - 1) / 8, (k - 1) % 8);
        // After the change every box is re-read from the logic, and both list selections are
        // cleared without a call to select.
        connect(m_tx[k - 1], &QCheckBox::toggled, this, [this, k](bool on) {
            m_logic.setTransmitter(k, on);
            syncChecks();
            const QSignalBlocker b1(m_list1), b2(m_list2);
            m_list1->setCurrentRow(-1);
            m_list2->setCurrentRow(-1);
        });
        // Receiver changes only go to the logic; the boxes are not re-synced here.
        connect(m_rx[k - 1], &QCheckBox::toggled, this, [this, k](bool on) { m_logic.setReceiver(k, on); });
    }

    // Builds one table group and hands its list and buttons back through the reference parameters;
    // n is captured so each handler knows its table.
    auto makeTable = [this](int n, QListWidget*& list, QPushButton*& add, QPushButton*& del) {
        auto* g = new QGroupBox(QStringLiteral("Table %1").arg(n), this);
        list = new QListWidget(g);
        list->setObjectName(QStringLiteral("Table%1").arg(n));
        add = new QPushButton(QStringLiteral("Add"), g);
        del = new QPushButton(QStringLiteral("Delete"), g);
        auto* v = new QVBoxLayout(g);
        v->addWidget(list);
        auto* h = new QHBoxLayout;
        h->addWidget(add);
        h->addWidget(del);
        v->addLayout(h);
        connect(list, &QListWidget::currentRowChanged, this, [this, n](int r) { m_logic.select(n, r); });
        connect(add, &QPushButton::clicked, this, [this, n] { onAdd(n); });
        connect(del, &QPushButton::clicked, this, [this, n] { onDelete(n); });
        return g;
    };
    auto* t1 = makeTable(1, m_list1, m_add1, m_del1);
    auto* t2 = makeTable(2, m_list2, m_add2, m_del2);

    m_load = new QPushButton(QStringLiteral("Load from a file"), this);
    m_save = new QPushButton(QStringLiteral("Save as ..."), this);
    m_total = new QLineEdit(this);
    m_total->setObjectName(QStringLiteral("Total"));
    m_total->setReadOnly(true);
    m_total->setMaximumWidth(60);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* tables = new QHBoxLayout;
    tables->addWidget(t1);
    tables->addWidget(t2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_load);
    bottom->addWidget(m_save);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Total number of channels"), this));
    bottom->addWidget(m_total);
    auto* v = new QVBoxLayout(this);
    v->addWidget(txBox);
    v->addWidget(rxBox);
    v->addLayout(tables);
    v->addLayout(bottom);
    v->addWidget(box);

    connect(m_load, &QPushButton::clicked, this, &CChannelDlg::onLoad);
    connect(m_save, &QPushButton::clicked, this, &CChannelDlg::onSave);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    rebuildLists();
    syncChecks();
}

void CChannelDlg::syncChecks()
{
    for (int k = 1; k <= 16; ++k) {
        // Blocked so that setChecked does not emit toggled and call setTransmitter or setReceiver
        // again.
        const QSignalBlocker b1(m_tx[k - 1]), b2(m_rx[k - 1]);
        m_tx[k - 1]->setChecked(m_logic.transmitterChecked(k));
        m_rx[k - 1]->setChecked(m_logic.receiverChecked(k));
    }
}

void CChannelDlg::rebuildLists()
{
    for (int n = 1; n <= 2; ++n) {
        QListWidget* l = list(n);
        // Blocked so that clear and setCurrentRow do not send selection changes back to select.
        const QSignalBlocker b(l);
        l->clear();
        for (const std::string& line : m_logic.listLines(n))
            l->addItem(QString::fromStdString(line));
        l->setCurrentRow(m_logic.selection(n));
    }
    m_total->setText(QString::number(m_logic.total()));
}

void CChannelDlg::onAdd(int table)
{
    // Nothing is refreshed when the logic refuses the add.
    if (m_logic.add(table)) {
        syncChecks();
        rebuildLists();
    }
}

void CChannelDlg::onDelete(int table)
{
    if (m_logic.remove(table))
        rebuildLists();
}

QString CChannelDlg::chooseOpen()
{
    // A chooser set through setOpenFileChooser replaces the standard dialog.
    if (m_chooseOpen)
        return m_chooseOpen();
    return QFileDialog::getOpenFileName(this, QString(), m_folder, kFilter);
}

QString CChannelDlg::chooseSave()
{
    if (m_chooseSave)
        return m_chooseSave();
    // The dialog starts in the settings folder with "channels.cfa", and a name typed without a
    // suffix gets ".cfa".
    QFileDialog dlg(this, QString(), m_folder + QStringLiteral("/channels.cfa"), kFilter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QStringLiteral("cfa"));
    // Cancelling or selecting nothing gives an empty string, which the callers treat as a cancel.
    return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first() : QString();
}

void CChannelDlg::onLoad()
{
    const QString f = chooseOpen();
    if (f.isEmpty())
        return;
    // A failed load leaves the view unchanged.
    if (m_logic.loadFrom(f.toStdString())) {
        rebuildLists();
        syncChecks();
    }
}

void CChannelDlg::onSave()
{
    const QString f = chooseSave();
    if (!f.isEmpty())
        m_logic.saveAs(f.toStdString());
}
