// Field rules of the link's dialogs, driven through their logic and, offscreen,
// through the widgets.
#include "CLinkOptionsDlg.h"
#include "CServiceParamsDlg.h"
#include "LinkOptionsLogic.h"
#include "ServiceParamsLogic.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Logs every call the dialog logic makes as one string, in order. connected sets what isConnected
// returns, and saveFails makes setSequences report failure.
struct RecordingTarget final : ServiceParamsTarget {
    bool connected = true;
    bool saveFails = false;
    std::vector<std::string> calls;
    bool isConnected() const override { return connected; }
    void setTestSwitch(bool on) override { calls.push_back(std::string("test ") + (on ? "1" : "0")); }
    void sendSignalPosition(std::uint32_t v) override { calls.push_back("signal " + std::to_string(v)); }
    void setRepRate(std::uint32_t c) override { calls.push_back("reprate " + std::to_string(c)); }
    bool setSequences(int n) override
    {
        calls.push_back("sequences " + std::to_string(n));
        return !saveFails;
    }
    void uploadChannels() override { calls.push_back("upload"); }
    void sendRepRate() override { calls.push_back("29"); }
    void setCombinedFile(bool on) override { calls.push_back(std::string("comb ") + (on ? "1" : "0")); }
    void storeSettings() override { calls.push_back("store"); }
};

using Calls = std::vector<std::string>;

TEST(ServiceParamsLogic, WithoutPasswordProtectedChangesAreUndone)
{
    ServiceParamsLogic l("k5t9");
    // A rate of 208 opens as TwoMHz; 0 opens as None.
    l.open(false, true, 208, 11);
    EXPECT_EQ(l.rate(), ServiceParamsLogic::Rate::TwoMHz);
    EXPECT_EQ(l.signalPosition(), 65535);
    l.setPasswordField("K5T9"); // compared case-sensitively
    // Without the right password a protected change is refused and the old value comes back.
    EXPECT_EQ(l.changeSequences(20), 11);
    EXPECT_FALSE(l.changeTestSwitch(true));
    EXPECT_EQ(l.changeSignalPosition(100), 65535);
    // Choosing OneMHz still goes through and resets sequences to 10.
    l.chooseRate(ServiceParamsLogic::Rate::OneMHz);
    EXPECT_EQ(l.sequences(), 10);
    l.clickCombinedFile();
    EXPECT_TRUE(l.combinedFile());

    RecordingTarget t;
    l.ok(t);
    // No "test" or "signal" entries appear, because those changes were refused; OneMHz is sent as
    // a rate of 192.
    EXPECT_EQ(t.calls, (Calls{"reprate 192", "sequences 10", "upload", "29", "comb 1", "store"}));
}

TEST(ServiceParamsLogic, WithPasswordValuesGoThroughAndRangesHold)
{
    ServiceParamsLogic l("k5t9");
    l.open(false, true, 0, 11);
    EXPECT_EQ(l.rate(), ServiceParamsLogic::Rate::None);
    l.setPasswordField("k5t9");
    EXPECT_TRUE(l.changeTestSwitch(true));
    EXPECT_EQ(l.changeSignalPosition(70000), 65535); // beyond the range: refused
    EXPECT_EQ(l.changeSignalPosition(4000), 4000);
    EXPECT_EQ(l.changeSequences(4), 4);
    l.chooseRate(ServiceParamsLogic::Rate::OneMHz); // with the password the sequences stay
    EXPECT_EQ(l.sequences(), 4);
    RecordingTarget t;
    l.ok(t);
    EXPECT_EQ(l.sequences(), 11); // 4 is outside 5..40
    // With the password, the test switch and signal position are sent ahead of the rate.
    EXPECT_EQ(t.calls, (Calls{"test 1", "signal 4000", "reprate 192", "sequences 11", "upload", "29", "comb 1", "store"}));

    // Not connected: nothing goes to the unit; neither rate checked: no rate change.
    ServiceParamsLogic l2("k5t9");
    l2.open(false, true, 0, 30);
    l2.setPasswordField("k5t9");
    RecordingTarget off;
    off.connected = false;
    // apply sends the same sequence as ok but without "store".
    l2.apply(off);
    EXPECT_EQ(off.calls, (Calls{"test 0", "sequences 30", "comb 1"}));
}

// The new values stay in effect for this run and still go to the unit, but
// the operator learns that "channels.cfa" does not hold them.
TEST(ServiceParamsLogic, FailedSaveOfTheChannelFileIsReported)
{
    ServiceParamsLogic l("k5t9");
    l.open(false, true, 208, 11);
    RecordingTarget t;
    EXPECT_EQ(l.apply(t), "");
    t.saveFails = true;
    t.calls.clear();
    // A failed setSequences turns into kChannelsNotSaved, yet upload and the later steps still
    // run.
    EXPECT_EQ(l.apply(t), kChannelsNotSaved);
    EXPECT_EQ(l.ok(t), kChannelsNotSaved);
    EXPECT_EQ(t.calls, (Calls{"reprate 208", "sequences 11", "upload", "29", "comb 1", "reprate 208", "sequences 11",
                              "upload", "29", "comb 1", "store"}));

    std::vector<std::string> shown;
    CServiceParamsDlg dlg(l, t);
    // Each error message goes to the sink, and the dialog still closes as accepted.
    dlg.setErrorSink([&](const std::string& m) { shown.push_back(m); });
    dlg.apply();
    dlg.accept();
    EXPECT_EQ(shown, (std::vector<std::string>{kChannelsNotSaved, kChannelsNotSaved}));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(ServiceParamsLogic, EmptyPasswordSettingNeverMatches)
{
    ServiceParamsLogic l("");
    l.open(false, true, 208, 11);
    l.setPasswordField("");
    // An empty password setting refuses changes even when the field is empty too.
    EXPECT_EQ(l.changeSequences(20), 11);
}

TEST(ServiceParamsDlg, FieldEchoesNothingAndUndoesWithoutPassword)
{
    ServiceParamsLogic l("k5t9");
    l.open(false, true, 208, 11);
    RecordingTarget t;
    CServiceParamsDlg dlg(l, t);
    EXPECT_EQ(dlg.password()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dlg.rate2()->isChecked());
    dlg.sequences()->setValue(25);
    // Without the password the spin box goes straight back to 11.
    EXPECT_EQ(dlg.sequences()->value(), 11);
    dlg.rate1()->click();
    EXPECT_TRUE(dlg.rate1()->isChecked());
    EXPECT_EQ(dlg.sequences()->value(), 10);
    dlg.password()->setText("k5t9");
    dlg.sequences()->setValue(25);
    EXPECT_EQ(dlg.sequences()->value(), 25);
    dlg.accept();
    // accept runs ok, which ends with store.
    EXPECT_EQ(t.calls.back(), "store");
}

TEST(LinkOptionsLogic, SelectionAndCorrection)
{
    LinkOptionsLogic l;
    // Row 5 does not exist among two rows, so nothing is selected.
    l.open(std::vector<std::string>{"eth0 adapter", "Built-in control unit simulator"}, 5, 4);
    EXPECT_EQ(l.selectedRow(), -1);
    CLinkOptionsDlg dlg(l);
    EXPECT_EQ(dlg.list()->count(), 2);
    EXPECT_EQ(dlg.correction()->value(), 4);
    dlg.list()->setCurrentRow(1);
    dlg.correction()->setValue(0);
    dlg.accept();
    EXPECT_EQ(l.ifaceIndex(), 1);
    EXPECT_EQ(l.ethCorrection(), 0);
    // A correction of 500 is cut down to kMaxCorrection.
    l.accept(-1, 500);
    EXPECT_EQ(l.ifaceIndex(), -1);
    EXPECT_EQ(l.ethCorrection(), LinkOptionsLogic::kMaxCorrection);
}

// libpcap describes ordinary cards with no text: the rows must still differ,
// and the accepted row gives the name that is stored beside the index.
TEST(LinkOptionsLogic, RowsNameEachAdapter)
{
    const std::vector<AdapterInfo> adapters = {
        {"enp3s0", kNoDescription, MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}},
        {"enx0050b6", kNoDescription, MacAddress{0x00, 0x50, 0xb6, 0x01, 0x02, 0x03}},
        {"kaldor-sim", "Built-in control unit simulator", MacAddress{0x02, 0x4b, 0x56, 0x48, 0x4f, 0x53}},
        {"tap0", "", MacAddress{}},
    };
    LinkOptionsLogic l;
    l.open(adapters, 1, 0);
    // A row shows the name, then the description in parentheses when there is one, then the
    // address in lowercase colon-separated hex.
    EXPECT_EQ(l.adapters(), (std::vector<std::string>{"enp3s0  00:1a:2b:3c:4d:5e", "enx0050b6  00:50:b6:01:02:03",
                                                      "kaldor-sim  (Built-in control unit simulator)  02:4b:56:48:4f:53",
                                                      "tap0"}));
    CLinkOptionsDlg dlg(l);
    EXPECT_EQ(dlg.list()->currentRow(), 1);
    EXPECT_EQ(dlg.list()->item(0)->text().toStdString(), "enp3s0  00:1a:2b:3c:4d:5e");
    dlg.list()->setCurrentRow(0);
    dlg.accept();
    EXPECT_EQ(l.ifaceIndex(), 0);
    EXPECT_EQ(l.ifaceName(), "enp3s0");
    l.accept(-1, 0);
    // Accepting no row clears the stored name as well.
    EXPECT_EQ(l.ifaceName(), "");
}

} // namespace
