/*
 * Keeps the filter manager's lists and selections over a working FilterList that it holds by
 * reference. The available list is built from the registry once and sorted by display name. Add
 * appends a default filter created by the selected factory, and Remove erases the applied
 * selection. A selection is an index, with -1 meaning none. Refresh pulls the applied selection
 * back inside the list after the list shrinks, so Remove and Load call it after changing the list.
 */
#include "CFilterManagerModel.h"

#include "CFilter.h"
#include "CFilterFactory.h"
#include "FilterList.h"
#include "FilterRegistry.h"

#include <algorithm>

CFilterManagerModel::CFilterManagerModel(FilterList& working) : m_working(working)
{
    for (const CFilterFactory* f : FilterRegistry())
        m_available.push_back({f->displayName, f});
    // The sort is stable, so filters that share a display name keep their registry order.
    std::stable_sort(m_available.begin(), m_available.end(),
                     [](const Available& a, const Available& b) { return a.name < b.name; });
}

std::vector<std::string> CFilterManagerModel::AppliedNames() const
{
    std::vector<std::string> names;
    for (const auto& f : m_working.filters)
        names.emplace_back(f->GetName());
    return names;
}

void CFilterManagerModel::SelectApplied(int i)
{
    // A negative or past-the-end index clears the selection to -1 instead of keeping it.
    m_appliedSel = i >= 0 && static_cast<std::size_t>(i) < m_working.filters.size() ? i : -1;
}

void CFilterManagerModel::Refresh()
{
    const int size = static_cast<int>(m_working.filters.size());
    // For example, selection 3 becomes 1 after the list drops to 2 items, and an empty list gives
    // -1.
    if (m_appliedSel >= size)
        m_appliedSel = size - 1;
}

int CFilterManagerModel::Add()
{
    if (m_availableSel < 0 || static_cast<std::size_t>(m_availableSel) >= m_available.size())
        return -1;
    m_working.filters.push_back(m_available[m_availableSel].factory->Create());
    // The new filter is the last element, so its index is size - 1 and it becomes the applied
    // selection.
    m_appliedSel = static_cast<int>(m_working.filters.size()) - 1;
    return m_appliedSel;
}

bool CFilterManagerModel::Remove()
{
    if (m_appliedSel < 0 || static_cast<std::size_t>(m_appliedSel) >= m_working.filters.size())
        return false;
    m_working.filters.erase(m_working.filters.begin() + m_appliedSel);
    Refresh();
    return true;
}

bool CFilterManagerModel::Load(const std::string& path)
{
    if (!m_working.Load(path))
        return false;
    Refresh();
    return true;
}

bool CFilterManagerModel::Save(const std::string& path)
{
    return m_working.Save(path);
}
