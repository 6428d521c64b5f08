/*
 * Holds the 256-row channel order and reads and writes it as a text file with one "table config x
 * y processing" line per row. ValidateOrder sets the channel count, cuts each configuration text
 * at its first blank, checks it with scanConfig, matches it to a control-unit slot and installs
 * the slot map. BuildChannelNames then derives the names from the same rows. Rows at or past the
 * channel count are reset after loads, successful validations and count changes.
 * updateOffsetExtent takes the X range from the processed rows below the count.
 */
#include "ChannelOrderTable.h"

#include "FileNumbers.h"
#include "FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kOrderStartError = "Channel Order Error!\nGo to Channel Order Dialog to fix the problem.";

namespace {

bool parseInt(const std::string& tok, long& out)
{
    if (tok.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(tok.c_str(), &end, 10);
    // An overflowing number fails here rather than being saturated by strtol.
    if (end == tok.c_str() || errno == ERANGE)
        return false;
    out = v; // trailing characters are ignored, as a scanf %d would
    return true;
}

bool parseFloat(const std::string& tok, float& out)
{
    if (tok.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    float v = filenum::strtof(tok.c_str(), &end);
    // A shift of NaN or infinity would poison the offset extent and the export.
    if (end == tok.c_str() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace

std::string OrderErrorMessage(int error, int row)
{
    const char* what = nullptr;
    switch (error) {
    case 1: what = " Table number must be 1 or 2"; break;
    case 2: what = " Empty Configuration field"; break;
    case 3: what = " Bad Configuration field"; break;
    case 4:
    // Codes 4 and 5 share one text; the row is shown 1-based, so row 4 reads "Error in string 5".
    case 5: what = " \"T\" must be only on the first place"; break;
    case 6: what = " \"R\" cannot be repeated"; break;
    case 7: what = " There are no digits after \"T\""; break;
    case 8: what = " Too big number in the Conf.field"; break;
    case 9: what = " There is no \"R\" in the Conf.field"; break;
    case 10: what = " Bad number in the Conf.field"; break;
    case 50: what = " The channel is repeated"; break;
    case 51: what = " The channel does not exist in our sequences"; break;
    default: what = " Unknown error"; break;
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "Error in string %d\n%s", row + 1, what);
    return buf;
}

std::string MakeChannelName(const std::string& configText)
{
    const auto r = configText.find('R');
    if (r == std::string::npos)
        return "Error";
    // "T3R12" becomes "T3 - R12"; any longer result is cut to kChannelNameMax characters.
    std::string name = configText.substr(0, r) + " - " + configText.substr(r);
    if (name.size() > static_cast<std::size_t>(kChannelNameMax))
        name.resize(kChannelNameMax);
    return name;
}

ChannelOrderTable::ChannelOrderTable()
    : m_names(kMaxChannelNames)
{
    resetSlotMap();
}

void ChannelOrderTable::resetSlotMap()
{
    m_slotMap.resize(kOrderRows);
    for (int s = 0; s < kOrderRows; ++s)
        m_slotMap[s] = s;
}

void ChannelOrderTable::setChannelCount(int n)
{
    m_channelCount = std::clamp(n, 0, kOrderRows);
    clearRowsFromChannelCount();
}

void ChannelOrderTable::clearRowsFromChannelCount()
{
    for (int i = m_channelCount; i < kOrderRows; ++i)
        rows[i] = ChannelOrderRow{};
}

bool ChannelOrderTable::LoadOrder(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Every row is cleared first, so rows that a short file does not reach come back empty instead
    // of keeping their old values.
    for (auto& r : rows)
        r = ChannelOrderRow{};

    std::string line;
    // At most 256 lines are read; any further lines are ignored.
    for (int row = 0; row < kOrderRows && std::getline(in, line); ++row) {
        std::istringstream words(line);
        std::string tok;
        ChannelOrderRow& r = rows[row];
        int values = 0;
        long table = 0;
        if (words >> tok && parseInt(tok, table)) {
            // A table number outside 0..65535 becomes 0.
            r.tableNumber = (table >= 0 && table <= 0xFFFF) ? static_cast<std::uint16_t>(table) : 0;
            ++values;
            if (words >> tok) {
                // An over-long token keeps its first 19 characters.
                r.configText = tok[0] == '_' ? std::string() : tok.substr(0, kConfigTextMax);
                ++values;
                if (words >> tok && parseFloat(tok, r.xShift)) {
                    ++values;
                    if (words >> tok && parseFloat(tok, r.yShift)) {
                        ++values;
                        long flag = 0;
                        if (words >> tok && parseInt(tok, flag)) {
                            // The processing flag is optional; a line with only four values keeps
                            // processing 0.
                            r.processing = static_cast<std::int32_t>(std::clamp<long>(flag, INT32_MIN, INT32_MAX));
                            ++values;
                        }
                    }
                }
            }
        }
        // Reading stops at the first line with fewer than four values; the fields that line did
        // parse stay set unless the clear below resets them.
        if (values < 4)
            break;
    }
    // LoadOrder leaves the channel count unchanged, so only rows below it survive this clear.
    clearRowsFromChannelCount();
    updateOffsetExtent();
    return true;
}

bool ChannelOrderTable::SaveOrder(const std::filesystem::path& path) const
{
    std::string text;
    for (int i = 0; i < m_channelCount; ++i) {
        const auto& r = rows[i];
        // The text is one word of the file; anything after a blank would shift the columns.
        std::string word = r.configText.substr(0, r.configText.find_first_of(" \t\r\n"));
        // An empty text is written as "_" so the line keeps five words and LoadOrder reads it back
        // as empty.
        if (word.empty())
            word = "_";
        const std::string line =
            filenum::format("%d %s %f %f %d\r\n", r.tableNumber, word.c_str(), r.xShift, r.yShift, r.processing);
        // An empty or overlong formatted line fails the whole save before anything is written.
        if (line.empty() || line.size() >= 160)
            return false;
        text += line;
    }

    // The working copy is rewritten on every OK: a full disk must not leave it empty or cut.
    return writeFileReplacing(path.string(), text);
}

namespace {

// Scans one configuration text; 0 and the two numbers, or the error code.
int scanConfig(const std::string& text, int& t, int& r)
{
    int rCount = 0;
    std::string tDigits, rDigits;
    // The checks run per character in this order, so "R5" gives OrderFirstNotT, "TR1" gives
    // OrderNoDigitsAfterT and "T123R1" gives OrderTooManyDigits; digits go to the T group until
    // the R is seen.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (c == 'T' && i != 0)
            return OrderTNotFirst;
        if (c != 'T' && c != 'R' && !digit)
            return OrderBadChar;
        if (i == 0 && c != 'T')
            return OrderFirstNotT;
        if (c == 'R') {
            if (++rCount > 1)
                return OrderRepeatedR;
            if (tDigits.empty())
                return OrderNoDigitsAfterT;
        } else if (digit) {
            std::string& group = rCount == 0 ? tDigits : rDigits;
            group += c;
            if (group.size() > 2)
                return OrderTooManyDigits;
        }
    }
    if (rCount == 0)
        return OrderNoR;
    // "T3R12" gives t 3 and r 12; "T3R" leaves r at 0 and fails below as OrderBadNumber.
    t = tDigits.empty() ? 0 : std::stoi(tDigits);
    r = rDigits.empty() ? 0 : std::stoi(rDigits);
    if (t < 1 || t > 16 || r < 1 || r > 16)
        return OrderBadNumber;
    return OrderOk;
}

} // namespace

int ChannelOrderTable::ValidateOrder(const std::vector<SlotPair>& slots)
{
    // The count changes even when validation fails later, and it is capped at 256 slots.
    m_channelCount = std::min<int>(static_cast<int>(slots.size()), kOrderRows);
    std::set<std::tuple<int, int, int>> seen;
    // The map is filled locally and installed only on success; a failure resets the map to the
    // identity instead.
    std::vector<int> map(kOrderRows);
    for (int s = 0; s < kOrderRows; ++s)
        map[s] = s;

    int error = OrderOk;
    int b = 0;
    for (; b < m_channelCount; ++b) {
        ChannelOrderRow& row = rows[b];
        if (row.tableNumber != 1 && row.tableNumber != 2) {
            error = OrderBadTable;
            break;
        }
        if (row.configText.empty()) {
            error = OrderEmptyText;
            break;
        }
        // The stored text itself is cut at its first blank, so "T3R1 x" is checked and kept as
        // "T3R1".
        const auto blank = row.configText.find(' ');
        if (blank != std::string::npos)
            row.configText.resize(blank);
        int t = 0, r = 0;
        error = scanConfig(row.configText, t, r);
        if (error != OrderOk)
            break;
        // The same table, transmitter and receiver appearing twice gives OrderRepeatedChannel at
        // the second row.
        if (!seen.insert({row.tableNumber, t, r}).second) {
            error = OrderRepeatedChannel;
            break;
        }
        int slot = -1;
        // The first slot with the same triple wins. Slots (1,3,1),(1,3,2) with table-1 rows "T3R2"
        // then "T3R1" give map[1] = 0 and map[0] = 1.
        for (std::size_t s = 0; s < slots.size(); ++s) {
            if (slots[s].table == row.tableNumber && slots[s].transmitter == t && slots[s].receiver == r) {
                slot = static_cast<int>(s);
                break;
            }
        }
        if (slot < 0) {
            error = OrderUnknownChannel;
            break;
        }
        if (slot < kOrderRows)
            map[slot] = b;
    }

    if (error != OrderOk) {
        // b is the row where the loop stopped, and errorRow reports it; on this path the rows past
        // the count are not cleared.
        m_errorRow = b;
        resetSlotMap();
        return error;
    }
    m_errorRow = -1; // nothing to show when the walk ends without error
    m_slotMap = std::move(map);
    clearRowsFromChannelCount();
    return OrderOk;
}

void ChannelOrderTable::BuildChannelNames(int channels)
{
    // All 72 names are emptied first, so names beyond the new count do not linger.
    m_names.assign(kMaxChannelNames, std::string());
    m_channelCount = std::clamp(channels, 0, kOrderRows);
    // Only the first 72 rows get names, even when the count is higher.
    const int n = std::min(m_channelCount, kMaxChannelNames);
    for (int i = 0; i < n; ++i)
        m_names[i] = MakeChannelName(rows[i].configText);
}

std::string ChannelOrderTable::channelName(int i) const
{
    // An index out of range gives an empty name.
    if (i < 0 || i >= static_cast<int>(m_names.size()))
        return {};
    return m_names[i];
}

void ChannelOrderTable::setChannelName(int i, const std::string& name)
{
    if (i >= 0 && i < static_cast<int>(m_names.size()))
        m_names[i] = name.substr(0, kChannelNameMax);
}

void ChannelOrderTable::updateOffsetExtent()
{
    // These sentinels stay when no row below the count has processing set to 1.
    m_offsetMin = 1000.0f;
    m_offsetMax = -1000.0f;
    for (int i = 0; i < m_channelCount; ++i) {
        if (rows[i].processing != 1)
            continue;
        m_offsetMin = std::min(m_offsetMin, rows[i].xShift);
        m_offsetMax = std::max(m_offsetMax, rows[i].xShift);
    }
}
