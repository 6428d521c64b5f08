#pragma once
#include <string>
#include <vector>

class CFilterFactory;
class FilterList;

// The filter manager without its window: the sorted list of available
// filters, the applied list with its selection and button states, and
// add, remove, load and save on the working list.
class CFilterManagerModel {
public:
    explicit CFilterManagerModel(FilterList& working);

    struct Available {
        std::string name;
        const CFilterFactory* factory;
    };
    const std::vector<Available>& AvailableFilters() const { return m_available; }
    std::vector<std::string> AppliedNames() const;

    void SelectAvailable(int i) { m_availableSel = i; }
    void SelectApplied(int i);
    int AvailableSelection() const { return m_availableSel; }
    int AppliedSelection() const { return m_appliedSel; }
    bool AddEnabled() const { return m_availableSel >= 0; }
    bool EditEnabled() const { return m_appliedSel >= 0; }
    bool RemoveEnabled() const { return m_appliedSel >= 0; }

    // Appends a default filter of the selected kind and selects it; its index,
    // or -1 without a selection. The caller then opens its settings.
    int Add();
    bool Remove();
    bool Load(const std::string& path);
    bool Save(const std::string& path);
    // Keeps the selection, or moves it to the last item when the list shrank.
    void Refresh();

    FilterList& Working() { return m_working; }

private:
    FilterList& m_working;
    std::vector<Available> m_available;
    int m_availableSel = -1;
    int m_appliedSel = -1;
};
