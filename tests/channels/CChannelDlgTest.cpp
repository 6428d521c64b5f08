/*
 * Drives the channel configuration dialog through its checkboxes, buttons and lists, and after
 * each step checks that the lists and the total field match the CChannelDlgLogic it wraps and the
 * CSequenceTables that logic edits. RecordingUi keeps each message text so that a refused addition
 * can be checked, and the save and open choosers are replaced by lambdas so that no file dialog
 * opens.
 */
#include "CChannelDlg.h"
#include "CChannelDlgLogic.h"
#include "OperatorUi.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using delva::test::TempDir;
using delva::test::readFileBytes;

namespace {
struct RecordingUi : OperatorUi {
    std::vector<std::string> shown;
    void message(const std::string& t, const std::string&, Icon) override { shown.push_back(t); }
    bool ask(const std::string&, const std::string&) override { return false; }
};
} // namespace

TEST(CChannelDlg, BoxesListsAndTotalFollowTheLogic)
{
    TempDir dir;
    CSequenceTables tables;
    RecordingUi ui;
    CChannelDlgLogic logic(tables, ui, dir / "channels.cfa");
    CChannelDlg dlg(logic);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Channel Configuration - Array"));
    EXPECT_EQ(dlg.list(1)->count(), 16);
    EXPECT_EQ(dlg.list(1)->item(2)->text(), QStringLiteral("T3 ___ R3 ; "));
    EXPECT_EQ(dlg.totalField()->text(), QStringLiteral("16"));

    // Clicking transmitter 5 after 3 leaves only 5 checked, so the transmitter boxes act as a
    // single choice.
    dlg.transmitterBox(3)->click();
    dlg.transmitterBox(5)->click();
    EXPECT_FALSE(dlg.transmitterBox(3)->isChecked());
    EXPECT_TRUE(dlg.transmitterBox(5)->isChecked());

    dlg.receiverBox(5)->click();
    dlg.addButton(1)->click(); // R5 is in use in table 1
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "Receiver R5 already was used!");
    // A refused add keeps the chosen boxes checked, while the successful add below clears them.
    EXPECT_TRUE(dlg.receiverBox(5)->isChecked());

    // R5 is accepted in table 2 although table 1 uses it, so the receiver check looks only at the
    // target table.
    dlg.addButton(2)->click();
    EXPECT_EQ(dlg.list(2)->count(), 11); // one entry spaced to the 11 sequences
    EXPECT_EQ(dlg.list(2)->item(1)->text(), QStringLiteral("<empty>"));
    EXPECT_EQ(dlg.totalField()->text(), QStringLiteral("17"));
    EXPECT_FALSE(dlg.transmitterBox(5)->isChecked());
    EXPECT_FALSE(dlg.receiverBox(5)->isChecked());

    // Deleting the last of 16 rows moves the selection to the new last row, 14.
    dlg.list(1)->setCurrentRow(15);
    dlg.deleteButton(1)->click();
    EXPECT_EQ(dlg.list(1)->count(), 15);
    EXPECT_EQ(dlg.list(1)->currentRow(), 14);
    EXPECT_EQ(dlg.totalField()->text(), QStringLiteral("16"));

    dlg.setSaveFileChooser([&] { return QString::fromStdString((dir / "copy.cfa").string()); });
    dlg.saveButton()->click();
    // The logic edits tables itself, so the saved copy must equal its current text, including the
    // entry added to table 2 above.
    EXPECT_EQ(readFileBytes(dir / "copy.cfa"), tables.toCfaText());

    CSequenceTables other;
    other.table(1).resize(2);
    other.SaveTables(dir / "two.cfa");
    dlg.setOpenFileChooser([&] { return QString::fromStdString((dir / "two.cfa").string()); });
    // Loading replaces both tables: the file holds the first two default pairs in table 1 and an
    // empty table 2.
    dlg.loadButton()->click();
    EXPECT_EQ(dlg.list(1)->count(), 2);
    EXPECT_EQ(dlg.list(2)->count(), 0);
    EXPECT_EQ(dlg.totalField()->text(), QStringLiteral("2"));
}
