#pragma once
#include "filters.h"

#include <cstdint>
#include <type_traits>

class CLineReader;
class CLineWriter;

// Base of every filter. A filter works on float blocks of
// info->traces traces of info->samples samples, trace after trace.
class CFilter {
public:
    CFilter() = default;
    CFilter(const CFilter&) = default;
    CFilter& operator=(const CFilter&) = default;
    virtual ~CFilter();

    virtual const char* GetName() const = 0;
    virtual int GetId() const = 0;
    virtual bool Load(CLineReader& in) = 0;
    virtual bool Save(CLineWriter& out) const = 0;
    // Opens the settings dialog; parent is a QWidget* or null. True after OK.
    virtual bool Edit(void* parent);
    virtual bool Apply(const float* in, float* out, const MeasureInfo* info);
    virtual void GetInfo(FilterInfo* info);
    // True when every output trace depends on the same input trace only and
    // Apply's result does not depend on the other traces: such filters may
    // be run on a block a few traces at a time.
    virtual bool PerTrace() const { return false; }

    int32_t enabled = 1;

protected:
    // Publishes name, enabled flag and a fresh array of count parameters.
    FilterParam* BeginInfo(FilterInfo* info, int count);
    FilterParam& Param(FilterParam* p, const char* name, int32_t type, void* value,
                       FilterParamGetter getter, FilterParamSetter setter);
};

// Range checks of the setters: [low, high); a refusal tells the operator.
bool AcceptInt(int32_t value, int32_t low, int32_t high);
bool AcceptReal(double value, double low, double high);

namespace filter_detail {
template <typename> struct MemberOf;
template <typename C, typename T> struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};
} // namespace filter_detail

// The FilterParamSetter of a parameter that is one member with a plain range
// check [Low, High), integer or real: SetInRange<&CFIRFilter::low, 0, 500>.
template <auto Member, int32_t Low, int32_t High>
int SetInRange(void* owner, const void* value)
{
    using M = filter_detail::MemberOf<decltype(Member)>;
    const typename M::Type v = *static_cast<const typename M::Type*>(value);
    if constexpr (std::is_integral_v<typename M::Type>) {
        if (!AcceptInt(v, Low, High))
            return 0;
    } else {
        if (!AcceptReal(v, Low, High))
            return 0;
    }
    static_cast<typename M::Class*>(static_cast<CFilter*>(owner))->*Member = v;
    return 1;
}

// Block size in values; 0 when the record describes no data.
std::size_t BlockValues(const MeasureInfo* info);
