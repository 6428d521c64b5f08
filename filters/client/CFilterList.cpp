/*
 * Wraps a library list handle and keeps one CFilterInfo mirror per filter beside it. After a
 * successful Load or Edit, all mirrors are rebuilt from the library. RemoveFilter erases only the
 * matching mirror, and only after the library has removed the filter. The mirrors hold addresses
 * inside the library's filters, which is why they are rebuilt after any reload.
 */
#include "CFilterList.h"

CFilterList::CFilterList() : m_list(FilterListCreate()) {}

CFilterList::~CFilterList()
{
    FilterListDestroy(m_list);
}

bool CFilterList::Load(const std::string& path)
{
    if (!FilterListLoad(m_list, path.c_str()))
        return false;
    Rebuild();
    return true;
}

bool CFilterList::Save(const std::string& path)
{
    return FilterListSave(m_list, path.c_str()) != 0;
}

bool CFilterList::Edit(void* parent, const int16_t* data, const MeasureInfo& info)
{
    const MeasureInfo copy = info;
    if (!FilterListEdit(m_list, parent, data, copy))
        return false;
    Rebuild();
    return true;
}

bool CFilterList::Apply(const int16_t* in, int16_t* out, const MeasureInfo& info)
{
    const MeasureInfo copy = info;
    return FilterListApply(m_list, in, out, copy) != 0;
}

int CFilterList::GetSize() const
{
    return FilterListGetSize(m_list);
}

const CFilterInfo* CFilterList::GetInfo(int i) const
{
    // An index is served only when both the library and the mirror vector have it.
    if (i < 0 || i >= GetSize() || static_cast<std::size_t>(i) >= m_infos.size())
        return nullptr;
    return m_infos[static_cast<std::size_t>(i)].get();
}

bool CFilterList::RemoveFilter(int i)
{
    if (!FilterListRemoveFilter(m_list, i))
        return false;
    // Reached only after the library removal succeeded, so the mirrors follow the library's order.
    if (i >= 0 && static_cast<std::size_t>(i) < m_infos.size())
        m_infos.erase(m_infos.begin() + i);
    return true;
}

bool CFilterList::Contains(const std::string& name) const
{
    for (const auto& info : m_infos)
        if (info->Name() == name)
            return true;
    return false;
}

int CFilterList::PruneForAcquisition()
{
    int removed = 0;
    // After each removal the scan restarts at 0, because later indices shift down. Example: [FIR,
    // Mean, Median] removes Mean, restarts, removes Median, restarts, and returns 2. A failed
    // removal ends the scan with the count so far.
    for (std::size_t i = 0; i < m_infos.size();) {
        const std::string& n = m_infos[i]->Name();
        if (n == "FIR" || n == "Time gain" || n == "DC adjustment") {
            ++i;
            continue;
        }
        if (!RemoveFilter(static_cast<int>(i)))
            break;
        ++removed;
        i = 0;
    }
    return removed;
}

void CFilterList::Rebuild()
{
    // One scratch record is filled for each index. CFilterInfo copies what it needs from the
    // record, so destroying the record at the end leaves the mirrors intact.
    FilterInfo* info = FilterInfoCreate();
    // Mirrors are cleared before the null check, so a failed FilterInfoCreate leaves none.
    m_infos.clear();
    if (!info)
        return;
    const int size = GetSize();
    for (int i = 0; i < size; ++i)
        if (FilterListGetFilter(m_list, info, i))
            m_infos.push_back(std::make_unique<CFilterInfo>(*info));
    FilterInfoDestroy(info);
}
