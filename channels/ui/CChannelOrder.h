#pragma once
// "Channels Order": the channel order table, 16 rows a page with a page scroll
// bar, Save As / Load / OK / Cancel. The rules live in ChannelOrderEditor.

#include "ChannelOrderEditor.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollBar;

class CChannelOrder : public QDialog {
    Q_OBJECT
public:
    struct RowWidgets {
        QLabel* number = nullptr;
        QLineEdit* table = nullptr;
        QLineEdit* config = nullptr;
        QLineEdit* xShift = nullptr;
        QLineEdit* yShift = nullptr;
        QCheckBox* processing = nullptr;
    };

    // settingsFolder holds the working copy "ch_order.cfb"; slotSource gives the
    // control-unit slots of the current firing tables when OK validates.
    CChannelOrder(ChannelOrderTable& table, std::filesystem::path settingsFolder,
                  std::function<std::vector<SlotPair>()> slotSource, QWidget* parent = nullptr);

    // Where messages go (a message box with caption "Error" by default).
    void setErrorSink(std::function<void(const std::string&)> sink) { m_error = std::move(sink); }
    // File choosers; tests replace them. Empty result: cancelled.
    void setFileChoosers(std::function<std::string()> saveAs, std::function<std::string()> open)
    {
        m_chooseSave = std::move(saveAs);
        m_chooseOpen = std::move(open);
    }

    const RowWidgets& row(int i) const { return m_rows[i]; }
    QScrollBar* scrollBar() const { return m_scroll; }
    ChannelOrderEditor& editor() { return m_editor; }

    void accept() override; // "OK"
    void reject() override; // "Cancel"
    void saveAs();
    void load();

private:
    void showPage();
    void storePage();
    void scrollTo(int page);

    ChannelOrderTable& m_table;
    ChannelOrderEditor m_editor;
    std::filesystem::path m_settingsFolder;
    std::function<std::vector<SlotPair>()> m_slots;
    std::function<void(const std::string&)> m_error;
    std::function<std::string()> m_chooseSave;
    std::function<std::string()> m_chooseOpen;
    std::array<RowWidgets, kOrderPageRows> m_rows;
    QScrollBar* m_scroll = nullptr;
    bool m_showing = false;
};
