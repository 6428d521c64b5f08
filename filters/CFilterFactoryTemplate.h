/*
 * Builds the factory for one filter class T, taking its type name from typeid and its display name
 * and id from a default-constructed T.
 */
#pragma once
#include "CFilterFactory.h"

#include <typeinfo>

template <class T>
class CFilterFactoryTemplate final : public CFilterFactory {
public:
    CFilterFactoryTemplate() : CFilterFactory(typeid(T).name(), T().GetName(), T().GetId()) {}
    std::unique_ptr<CFilter> Clone(const CFilter& filter) const override
    {
        /* filter must really be a T; the static_cast does not check. */
        return std::make_unique<T>(static_cast<const T&>(filter));
    }
    std::unique_ptr<CFilter> Create() const override { return std::make_unique<T>(); }
    void Assign(CFilter& dst, const CFilter& src) const override
    {
        /* Both dst and src must be T. */
        static_cast<T&>(dst) = static_cast<const T&>(src);
    }
};
