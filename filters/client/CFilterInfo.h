#pragma once
#include "CBaseProperty.h"

#include <memory>
#include <string>
#include <vector>

// Program-side mirror of one filter: its name and its properties, the first
// being "Enabled".
class CFilterInfo {
public:
    explicit CFilterInfo(const FilterInfo& info);

    const std::string& Name() const { return m_name; }
    const std::vector<std::unique_ptr<CProperty>>& Properties() const { return m_properties; }

private:
    std::string m_name;
    std::vector<std::unique_ptr<CProperty>> m_properties;
};
