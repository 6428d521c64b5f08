/*
 * Checks that Cswath_select_dlg, given a project base path, lists the swath names from its .delva
 * file. It selects the first row, returns the chosen name only after accept, and returns nothing
 * on reject or for a missing project.
 */
#include "Cswath_select_dlg.h"
#include "TempDir.h"

#include <QListWidget>
#include <gtest/gtest.h>

using delva::test::TempDir;
using delva::test::writeFileBytes;

TEST(SwathSelectDlg, ListsTheSwathsAndReturnsTheChosenOne)
{
    TempDir dir;
    writeFileBytes(dir / "Site.delva",
                   "DELVA PROJECT HEADER VERSION: 1\r\nCOMMENTS:\r\n\r\nnote\r\nSWATHS:\r\nSite_A: 5\r\nSite_001: 1\r\n");
    // The dialog takes the base path without ".delva"; the blank comment line and the note are not
    // listed.
    Cswath_select_dlg dlg((dir / "Site").string());
    EXPECT_EQ(dlg.windowTitle(), "Select a Swath");
    ASSERT_EQ(dlg.list()->count(), 2);
    EXPECT_EQ(dlg.list()->item(0)->text(), "Site_A");
    EXPECT_EQ(dlg.list()->currentRow(), 0);
    dlg.list()->setCurrentRow(1);
    dlg.accept();
    EXPECT_EQ(dlg.selectedSwath(), std::optional<std::string>("Site_001"));

    Cswath_select_dlg cancelled((dir / "Site").string());
    cancelled.reject();
    EXPECT_FALSE(cancelled.selectedSwath().has_value());

    Cswath_select_dlg missing((dir / "Nothing").string());
    EXPECT_EQ(missing.list()->count(), 0);
    // With an empty list, accept still yields no selection.
    missing.accept();
    EXPECT_FALSE(missing.selectedSwath().has_value());
}
