/*
 * Translates between the table's rows and the text fields of one 16-row page. pageRows turns
 * stored values into strings, storePage parses edited strings back, and accept runs validation,
 * saving and name building in that order. Paging only changes m_page, so the caller must store the
 * visible page before moving and show the new page after. Unparsable input never fails; it becomes
 * 0 instead.
 */
#include "ChannelOrderEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// %g drops trailing zeros, so 1.5 shows as "1.5" and 2.0 shows as "2".
std::string formatFloat(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

float parseFloatOrZero(const std::string& s)
{
    char* end = nullptr;
    const float v = std::strtof(s.c_str(), &end);
    // A field with no digits, such as "abc", or one giving NaN or infinity stores 0, so a bad
    // field cannot reach the offset extent.
    return (end == s.c_str() || !std::isfinite(v)) ? 0.0f : v;
}
} // namespace

std::string WithOrderExtension(const std::string& chosen)
{
    // An empty name means the chooser was cancelled and stays empty; "orders" becomes
    // "orders.cfb", while "orders.txt" is kept as it is.
    if (chosen.empty() || std::filesystem::path(chosen).has_extension())
        return chosen;
    return chosen + ".cfb";
}

ChannelOrderEditor::ChannelOrderEditor(ChannelOrderTable& table)
    : m_table(table)
{
}

std::array<OrderPageRow, kOrderPageRows> ChannelOrderEditor::pageRows() const
{
    std::array<OrderPageRow, kOrderPageRows> out;
    for (int i = 0; i < kOrderPageRows; ++i) {
        // Page 2, row 3 gives index 35 and the row number "36".
        const int idx = m_page * kOrderPageRows + i;
        OrderPageRow& r = out[i];
        r.number = std::to_string(idx + 1);
        r.active = idx < m_table.channelCount();
        if (!r.active)
            continue;
        const ChannelOrderRow& row = m_table.rows[idx];
        r.table = std::to_string(row.tableNumber);
        r.config = row.configText;
        r.xShift = formatFloat(row.xShift);
        r.yShift = formatFloat(row.yShift);
        r.processing = row.processing == 1;
    }
    return out;
}

void ChannelOrderEditor::storePage(const std::array<OrderPageRow, kOrderPageRows>& rows)
{
    for (int i = 0; i < kOrderPageRows; ++i) {
        const int idx = m_page * kOrderPageRows + i;
        ChannelOrderRow& row = m_table.rows[idx];
        const long t = std::strtol(rows[i].table.c_str(), nullptr, 10);
        // Out-of-range or unparsable text stores 0: "70000", "-1" and "abc" all give table 0,
        // which ValidateOrder rejects for rows below the channel count.
        row.tableNumber = (t >= 0 && t <= 0xFFFF) ? static_cast<std::uint16_t>(t) : 0;
        row.configText = rows[i].config.substr(0, kConfigTextMax);
        row.xShift = parseFloatOrZero(rows[i].xShift);
        row.yShift = parseFloatOrZero(rows[i].yShift);
        row.processing = rows[i].processing ? 1 : 0;
    }
    // All 16 rows were written, including those past the channel count; this resets them to
    // defaults.
    m_table.clearRowsFromChannelCount();
}

void ChannelOrderEditor::setPage(int p) { m_page = std::clamp(p, 0, kOrderPages - 1); }
void ChannelOrderEditor::nextPage() { setPage(m_page + 1); }
void ChannelOrderEditor::previousPage() { setPage(m_page - 1); }

ChannelOrderEditor::AcceptResult ChannelOrderEditor::accept(const std::vector<SlotPair>& slots,
                                                            const std::filesystem::path& workingCopy)
{
    const int err = m_table.ValidateOrder(slots);
    // Runs even when validation fails, with the channel count already set to the slot count.
    m_table.updateOffsetExtent();
    if (err != OrderOk)
        return {false, OrderErrorMessage(err, m_table.errorRow())};
    AcceptResult result{true, {}};
    if (!m_table.SaveOrder(workingCopy))
        result.message = "The channel order cannot be saved to " + workingCopy.string() +
                         ". It is used until the program ends.";
    // Also reached when the save fails, so a valid order still takes effect for this run.
    m_table.BuildChannelNames(static_cast<int>(slots.size()));
    return result;
}

std::string OrderNotWrittenMessage(const std::string& file) { return "The file " + file + " cannot be written."; }
