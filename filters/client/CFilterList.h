#pragma once
#include "CFilterInfo.h"
#include "filters.h"

#include <memory>
#include <string>
#include <vector>

// The program's filter list: a handle of the filter library and one mirror
// per filter, kept in the same order.
class CFilterList {
public:
    CFilterList();
    ~CFilterList();
    CFilterList(const CFilterList&) = delete;
    CFilterList& operator=(const CFilterList&) = delete;

    bool Load(const std::string& path);
    bool Save(const std::string& path);
    // parent: a QWidget* or null.
    bool Edit(void* parent, const int16_t* data, const MeasureInfo& info);
    bool Apply(const int16_t* in, int16_t* out, const MeasureInfo& info);
    int GetSize() const;
    const CFilterInfo* GetInfo(int i) const;
    bool RemoveFilter(int i);
    bool Contains(const std::string& name) const;

    // Keeps only the filters fast enough for acquisition ("FIR", "Time gain",
    // "DC adjustment"); the number of filters removed.
    int PruneForAcquisition();

private:
    void Rebuild();

    HFILTERLIST m_list;
    std::vector<std::unique_ptr<CFilterInfo>> m_infos;
};
