#pragma once
#include <memory>
#include <string>

class CFilter;

// Makes the filters of one class: with defaults, or as a copy of another.
class CFilterFactory {
public:
    CFilterFactory(std::string typeName, std::string displayName, int id)
        : typeName(std::move(typeName)), displayName(std::move(displayName)), id(id) {}
    virtual ~CFilterFactory() = default;
    virtual std::unique_ptr<CFilter> Clone(const CFilter& filter) const = 0;
    virtual std::unique_ptr<CFilter> Create() const = 0;
    // Copies every parameter and the enabled flag of src into dst (same class).
    virtual void Assign(CFilter& dst, const CFilter& src) const = 0;

    const std::string typeName;
    const std::string displayName;
    const int id;
};
