#pragma once
#include "filters.h"

#include <cstdint>
#include <string>

// One published parameter of a filter as the program sees it: its caption,
// type and the value address / getter / setter the library handed out.
class CProperty {
public:
    CProperty(std::string caption, int32_t type, void* owner, void* value, FilterParamGetter getter,
              FilterParamSetter setter)
        : caption(std::move(caption)), type(type), owner(owner), value(value), getter(getter), setter(setter) {}
    virtual ~CProperty() = default;

    const std::string caption;
    const int32_t type;
    void* const owner;
    void* const value;
    const FilterParamGetter getter;
    const FilterParamSetter setter;
};

// Typed access: int32_t for integers and switches, float for reals,
// paramSET for choices, std::string for text.
template <class T>
class CBaseProperty : public CProperty {
public:
    using CProperty::CProperty;

    T Get() const
    {
        T v{};
        if (value)
            v = *static_cast<const T*>(value);
        else if (getter)
            getter(owner, &v);
        return v;
    }
    // Through the library's setter (range checked) or straight into the value.
    bool Set(const T& v) const
    {
        if (setter)
            return setter(owner, &v) != 0;
        if (!value)
            return false;
        *static_cast<T*>(value) = v;
        return true;
    }
};

template <>
class CBaseProperty<std::string> : public CProperty {
public:
    using CProperty::CProperty;
    std::string Get() const { return value ? static_cast<const char*>(value) : std::string(); }
};
