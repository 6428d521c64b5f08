#pragma once
// Field rules of the "Channels Order" dialog: 16 rows a page, 16 pages, every
// edit stored back into the table; the widget only shows and forwards.

#include "ChannelOrderTable.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kOrderPageRows = 16;
inline constexpr int kOrderPages = 16;

struct OrderPageRow {
    std::string number; // page × 16 + row + 1, not stored
    std::string table;
    std::string config;
    std::string xShift;
    std::string yShift;
    bool processing = false;
    bool active = false; // below the channel count; rows beyond it show blank
};

// "Save As ...": a chosen name without an extension gets ".cfb"; only the
// file name counts, a dot in a folder name (~/.config) does not.
std::string WithOrderExtension(const std::string& chosen);

// "Save As ...": what the operator reads when the chosen file cannot be written.
std::string OrderNotWrittenMessage(const std::string& file);

class ChannelOrderEditor {
public:
    explicit ChannelOrderEditor(ChannelOrderTable& table);

    int page() const { return m_page; }
    std::array<OrderPageRow, kOrderPageRows> pageRows() const;
    // Reads the edited page into the table and clears the rows past the channel count.
    void storePage(const std::array<OrderPageRow, kOrderPageRows>& rows);
    // Moves one page (clamped to 0..15); the caller stores the page first.
    void nextPage();
    void previousPage();
    void setPage(int p);

    // "OK": validates against the slots; on success saves to `workingCopy`
    // and builds the channel names, and the dialog closes. An invalid order
    // keeps the dialog open with the validation message. A valid order whose
    // working copy cannot be written still takes effect, with a message that
    // says it will be gone at the next start.
    struct AcceptResult {
        bool close = false;
        std::string message; // to show with caption "Error" when not empty
    };
    AcceptResult accept(const std::vector<SlotPair>& slots, const std::filesystem::path& workingCopy);

private:
    ChannelOrderTable& m_table;
    int m_page = 0;
};
