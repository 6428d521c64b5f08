/*
 * Holds the dialog's check-box masks and list selections and applies its actions to the
 * application's tables in place. open reloads the channels file and snapshots the result; ok ends
 * a session by regrouping, uploading and saving, cancel by reloading the file or falling back to
 * that snapshot. Each edit of a table is followed by regrouping, so the lists show the padded
 * form.
 */
#include "CChannelDlgLogic.h"

#include "OperatorUi.h"
#include "UnitCommander.h"

#include <algorithm>

CChannelDlgLogic::CChannelDlgLogic(CSequenceTables& tables, OperatorUi& ui, std::filesystem::path channelsFile)
    : m_tables(tables), m_ui(ui), m_channelsFile(std::move(channelsFile))
{
}

void CChannelDlgLogic::open()
{
    m_tables.LoadTables(m_channelsFile);
    m_opened = m_tables;
    clearChecks();
    m_sel1 = m_sel2 = -1;
}

void CChannelDlgLogic::setTransmitter(int k, bool checked)
{
    if (k < 1 || k > 16)
        return;
    std::uint16_t mask = m_txMask;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (k - 1));
    mask = checked ? (mask | bit) : (mask & ~bit);
    // Only one transmitter: the newly set bit wins.
    const std::uint16_t added = static_cast<std::uint16_t>(mask & ~m_txMask);
    // Example: with T3 checked, checking T7 gives T3|T7 with added T7, so only T7 stays;
    // unchecking T7 then gives 0; unchecking an unchecked box changes nothing.
    if (mask == 0)
        m_txMask = 0;
    else if (added)
        m_txMask = added;
    m_sel1 = m_sel2 = -1;
}

void CChannelDlgLogic::setReceiver(int k, bool checked)
{
    if (k < 1 || k > 16)
        return;
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (k - 1));
    m_rxMask = checked ? (m_rxMask | bit) : (m_rxMask & ~bit);
}

void CChannelDlgLogic::select(int table, int index)
{
    const int n = static_cast<int>(m_tables.table(table).size());
    // Out-of-range indices become -1; a table number other than 1 selects in table 2, as table()
    // does.
    const int v = index >= 0 && index < n ? index : -1;
    (table == 1 ? m_sel1 : m_sel2) = v;
}

bool CChannelDlgLogic::add(int table)
{
    int tx = 0;
    // setTransmitter keeps at most one bit set, so this finds that transmitter.
    for (int k = 1; k <= 16; ++k)
        if (transmitterChecked(k))
            tx = k;
    if (tx == 0) {
        m_ui.message("Transmitter has to be defined!", "Error", OperatorUi::Icon::Error);
        return false;
    }
    if (m_rxMask == 0) {
        m_ui.message("Receiver has to be defined!", "Error", OperatorUi::Icon::Error);
        return false;
    }
    SequenceTable& t = m_tables.table(table);
    CSequence entry(static_cast<std::uint8_t>(tx));
    for (int r = 1; r <= 16; ++r) {
        if (!receiverChecked(r))
            continue;
        // A receiver may appear once per table; the other table is not searched.
        const bool used = std::any_of(t.begin(), t.end(), [r](const CSequence& s) {
            return !s.isEmptySlot() && std::find(s.receivers.begin(), s.receivers.end(), r) != s.receivers.end();
        });
        if (used) {
            m_ui.message("Receiver R" + std::to_string(r) + " already was used!", "Error", OperatorUi::Icon::Error);
            return false;
        }
        entry.receivers.push_back(static_cast<std::uint8_t>(r));
    }
    const int sel = selection(table);
    if (sel >= 0 && sel < static_cast<int>(t.size()))
        t.insert(t.begin() + sel, entry);
    else
        t.push_back(entry);
    clearChecks();
    // Regrouping may pad around the new entry or report an over-long table; the entry stays and
    // true is still returned.
    m_tables.RegroupTable(table, &m_ui);
    select(table, sel); // the list keeps its previous selection index
    return true;
}

bool CChannelDlgLogic::remove(int table)
{
    SequenceTable& t = m_tables.table(table);
    const int sel = selection(table);
    if (sel < 0 || sel >= static_cast<int>(t.size()))
        return false;
    t.erase(t.begin() + sel);
    m_tables.RegroupTable(table, &m_ui);
    // select turns index 0 of an emptied table into -1. Regrouping strips and recreates padding,
    // so deleting an empty slot has no lasting effect.
    select(table, sel > 0 ? sel - 1 : 0);
    return true;
}

std::vector<std::string> CChannelDlgLogic::listLines(int table) const
{
    std::vector<std::string> lines;
    for (const CSequence& s : m_tables.table(table))
        lines.push_back(CSequenceTables::displayLine(s));
    return lines;
}

bool CChannelDlgLogic::loadFrom(const std::filesystem::path& file)
{
    if (!m_tables.LoadTables(file)) {
        m_ui.message("The file " + file.string() + " cannot be opened.", "Error", OperatorUi::Icon::Error);
        return false;
    }
    // m_opened is left alone, so Cancel still returns to the channels file, not to the loaded one.
    clearChecks();
    m_sel1 = m_sel2 = -1;
    return true;
}

bool CChannelDlgLogic::saveAs(const std::filesystem::path& file)
{
    if (!m_tables.SaveTables(file)) {
        m_ui.message("The file " + file.string() + " cannot be written.", "Error", OperatorUi::Icon::Error);
        return false;
    }
    return true;
}

int CChannelDlgLogic::ok(UnitCommander* unit, const std::vector<int>& slotMap)
{
    m_tables.RegroupTable(1, &m_ui);
    m_tables.RegroupTable(2, &m_ui);
    int rc = 0;
    // The save below runs whatever the upload returned.
    if (unit && unit->isConnected())
        rc = m_tables.SendToControlUnit(*unit, slotMap);
    // The tables stay in effect for this run either way; the operator must
    // know they will be gone at the next start.
    if (!m_tables.SaveTables(m_channelsFile))
        m_ui.message("The channel configuration cannot be saved to " + m_channelsFile.string() +
                         ". It is used until the program ends.",
                     "Error", OperatorUi::Icon::Error);
    // This saved state is what a later Cancel restores if its reload fails.
    m_opened = m_tables;
    return rc;
}

void CChannelDlgLogic::cancel()
{
    if (!m_tables.LoadTables(m_channelsFile))
        m_tables = m_opened;
    clearChecks();
}
