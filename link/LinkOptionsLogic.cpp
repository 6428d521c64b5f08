/*
 * Holds the adapter dialog's state. open() loads the rows, the current index and the correction;
 * accept() records the operator's row and a clamped correction; ifaceName() maps the accepted row
 * to a system name when names were supplied. reconnect() applies a choice to the link, and
 * StoreAdapterChoice writes the adapter the link settled on into the settings only when it
 * changed.
 */
#include "LinkOptionsLogic.h"

#include "AppSettings.h"
#include "KV_Ethernet.h"

#include <algorithm>

void LinkOptionsLogic::open(std::vector<std::string> rows, int ifaceIndex, int ethCorrection)
{
    m_adapters = std::move(rows);
    // Plain rows carry no names, so names from an earlier open are dropped.
    m_names.clear();
    m_index = ifaceIndex;
    m_correction = ethCorrection;
}

void LinkOptionsLogic::open(const std::vector<AdapterInfo>& adapters, int ifaceIndex, int ethCorrection)
{
    std::vector<std::string> rows;
    for (const auto& a : adapters)
        rows.push_back(adapterRowText(a));
    open(std::move(rows), ifaceIndex, ethCorrection);
    // The names are added after delegating, because the other overload clears m_names.
    for (const auto& a : adapters)
        m_names.push_back(a.name);
}

int LinkOptionsLogic::selectedRow() const
{
    return (m_index >= 0 && m_index < int(m_adapters.size())) ? m_index : -1;
}

void LinkOptionsLogic::accept(int row, int correction)
{
    // Rows out of range become -1. Example with three rows: row 3 gives -1, and a correction of 80
    // is stored as 64.
    m_index = (row >= 0 && row < int(m_adapters.size())) ? row : -1;
    m_correction = std::clamp(correction, 0, kMaxCorrection);
}

std::string LinkOptionsLogic::ifaceName() const
{
    return (m_index >= 0 && m_index < int(m_names.size())) ? m_names[std::size_t(m_index)] : std::string();
}

bool LinkOptionsLogic::reconnect(KV_Ethernet& link, int ifaceIndex, int ethCorrection)
{
    // setIfaceIndex forgets the stored name, so Connect(true) picks the adapter by this index,
    // limited to the list.
    link.setIfaceIndex(ifaceIndex);
    link.setEthCorrection(ethCorrection);
    if (link.Connect(true) != 1)
        return false;
    // The results of these two commands are not checked; success depends only on Connect.
    link.SendRepRate();
    link.AfterConnect();
    return true;
}

bool StoreAdapterChoice(const KV_Ethernet& link, AppSettings& settings, SettingsStore& store)
{
    const int index = link.ifaceIndex();
    std::string name = link.ifaceName();
    // No name: the link has not settled on an adapter (no listing yet).
    if (name.empty() || (index == settings.ifaceIndex && name == settings.ifaceName))
        return false;
    // The index is narrowed to 16 bits for the settings.
    settings.ifaceIndex = static_cast<std::int16_t>(index);
    settings.ifaceName = std::move(name);
    settings.saveAdapterChoice(store);
    return true;
}
