/*
 * Tests the Qt dialog CChannelOrder and the channel tree. The dialog reads ch_order.cfb from the
 * folder it is given into the ChannelOrderTable and shows the rows a page at a time with a scroll
 * bar. It reports errors through a sink that the test replaces, and writes the working copy on a
 * valid accept. Cancelling puts the table back as it was when the dialog opened. twoSlots gives
 * T1R1 and T2R2 as the slots that validation checks against.
 */
#include "CChannelOrder.h"
#include "CChannelTree.h"
#include "TempDir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

namespace {
std::vector<SlotPair> twoSlots() { return {{1, 1, 1}, {1, 2, 2}}; }
} // namespace

TEST(CChannelOrderDialog, EditsValidateSaveAndCancelRestores)
{
    TempDir dir;
    writeFileBytes(dir / "ch_order.cfb", "1 T2R2 0.5 0 1\r\n1 T1R1 0 0 1\r\n");
    ChannelOrderTable table;
    table.setChannelCount(2);
    std::vector<std::string> errors;
    {
        // The dialog sits in its own scope, so it is gone before the saved file and the table are
        // checked.
        CChannelOrder dlg(table, dir.path(), twoSlots);
        dlg.setErrorSink([&](const std::string& m) { errors.push_back(m); });
        EXPECT_EQ(dlg.windowTitle(), "Channels Order");
        EXPECT_EQ(dlg.row(0).config->text(), "T2R2");
        EXPECT_EQ(dlg.row(0).number->text(), "1");
        EXPECT_TRUE(dlg.row(0).processing->isChecked());
        // Row 2 is past the channel count of 2, so nothing from the file shows there.
        EXPECT_TRUE(dlg.row(2).config->text().isEmpty()); // past the channel count

        dlg.row(1).config->setText("1R1");
        dlg.accept();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Error in string 2\n \"T\" must be only on the first place");
        // A failed accept reports through the sink and leaves the dialog result Rejected.
        EXPECT_EQ(dlg.result(), QDialog::Rejected);

        dlg.row(1).config->setText("T1R1");
        dlg.row(1).xShift->setText("-0.75");
        dlg.accept();
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // The valid accept rewrote the file in the fixed six-decimal form, including the -0.75 shift
    // typed into row 1.
    EXPECT_EQ(readFileBytes(dir / "ch_order.cfb"), "1 T2R2 0.500000 0.000000 1\r\n1 T1R1 -0.750000 0.000000 1\r\n");
    EXPECT_EQ(table.slotMap()[0], 1);
    EXPECT_EQ(table.channelName(0), "T2 - R2");

    CChannelOrder dlg(table, dir.path(), twoSlots);
    dlg.row(0).config->setText("T9R9");
    // Scrolling stores the visible page into the table, so the T9R9 edit reaches the table before
    // reject undoes it.
    dlg.scrollBar()->setValue(1); // stores page 0, shows page 1
    EXPECT_EQ(dlg.row(0).number->text(), "17");
    EXPECT_EQ(table.rows[0].configText, "T9R9");
    dlg.reject();
    // reject restores the rows the table held when this dialog opened.
    EXPECT_EQ(table.rows[0].configText, "T2R2");
}

TEST(CChannelOrderDialog, SaveAsAndLoadUseTheChosenFiles)
{
    TempDir dir;
    ChannelOrderTable table;
    table.setChannelCount(1);
    CChannelOrder dlg(table, dir.path(), twoSlots);
    std::string chosen = (dir / "mine.cfb").string();
    // Save as and load use the same chooser result, and an empty result counts as cancelled.
    dlg.setFileChoosers([&] { return chosen; }, [&] { return chosen; });
    dlg.row(0).table->setText("1");
    dlg.row(0).config->setText("T1R1");
    dlg.saveAs();
    EXPECT_EQ(readFileBytes(dir / "mine.cfb"), "1 T1R1 0.000000 0.000000 0\r\n");
    writeFileBytes(dir / "mine.cfb", "2 T5R6 1 2 1\r\n");
    // Loading refills the dialog rows from the chosen file.
    dlg.load();
    EXPECT_EQ(dlg.row(0).table->text(), "2");
    EXPECT_EQ(dlg.row(0).config->text(), "T5R6");
    chosen.clear(); // cancelled chooser: nothing happens
    dlg.load();
    EXPECT_EQ(dlg.row(0).config->text(), "T5R6");
}

// Both saves of the dialog say when the file was not written.
TEST(CChannelOrderDialog, SavesThatFailAreReported)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "ch_order.cfb"); // the working copy cannot be replaced
    std::filesystem::create_directory(dir / "taken.cfb");
    ChannelOrderTable table;
    table.setChannelCount(2);
    CChannelOrder dlg(table, dir.path(), twoSlots);
    std::vector<std::string> errors;
    dlg.setErrorSink([&](const std::string& m) { errors.push_back(m); });
    const std::string chosen = (dir / "taken.cfb").string();
    dlg.setFileChoosers([&] { return chosen; }, [&] { return chosen; });
    for (int i = 0; i < 2; ++i)
        dlg.row(i).table->setText("1");
    dlg.row(0).config->setText("T1R1");
    dlg.row(1).config->setText("T2R2");

    // A directory at the chosen path makes the save fail, and the message names that path.
    dlg.saveAs();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "The file " + chosen + " cannot be written.");

    dlg.accept();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "The channel order cannot be saved to " + (dir / "ch_order.cfb").string() +
                             ". It is used until the program ends.");
    // The order still takes effect: the dialog accepts and the names are built.
    EXPECT_EQ(dlg.result(), QDialog::Accepted); // the valid order is in effect
    EXPECT_EQ(table.channelName(1), "T2 - R2");
}

TEST(CChannelTree, SelectingAChannelEmitsItsIndex)
{
    CChannelTree tree;
    std::vector<int> shown;
    QObject::connect(&tree, &CChannelTree::showChannel, [&](int i) { shown.push_back(i); });
    // Only the first 3 names become children of the root. A later refill with no names and a count
    // of 5 adds none.
    tree.refill({"T1 - R1", "T2 - R2", "T3 - R3", "unused"}, 3);
    ASSERT_EQ(tree.root()->text(0), "Channels:");
    ASSERT_EQ(tree.root()->childCount(), 3);
    EXPECT_EQ(tree.root()->child(2)->text(0), "T3 - R3");
    tree.setCurrentItem(tree.root()->child(2));
    // Selecting the root emits index 0 and moves the current item to the first channel.
    tree.setCurrentItem(tree.root()); // the root stands for the first channel
    EXPECT_EQ(shown, (std::vector<int>{2, 0}));
    EXPECT_EQ(tree.currentItem(), tree.root()->child(0));
    tree.refill({}, 5);
    EXPECT_EQ(tree.root()->childCount(), 0);
}
