#include "LinkOptionsLogic.h"

#include "KV_Ethernet.h"

#include <algorithm>

void LinkOptionsLogic::open(std::vector<std::string> adapters, int ifaceIndex, int ethCorrection)
{
    m_adapters = std::move(adapters);
    m_index = ifaceIndex;
    m_correction = ethCorrection;
}

int LinkOptionsLogic::selectedRow() const
{
    return (m_index >= 0 && m_index < int(m_adapters.size())) ? m_index : -1;
}

void LinkOptionsLogic::accept(int row, int correction)
{
    m_index = (row >= 0 && row < int(m_adapters.size())) ? row : -1;
    m_correction = std::clamp(correction, 0, kMaxCorrection);
}

bool LinkOptionsLogic::reconnect(KV_Ethernet& link, int ifaceIndex, int ethCorrection)
{
    link.setIfaceIndex(ifaceIndex);
    link.setEthCorrection(ethCorrection);
    if (link.Connect(true) != 1)
        return false;
    link.SendRepRate();
    link.AfterConnect();
    return true;
}
