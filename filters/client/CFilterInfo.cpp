/*
 * Converts a library FilterInfo record into a CFilterInfo. The name is copied into a std::string,
 * and each FilterParam becomes a typed property holding the library's owner, value address, getter
 * and setter. An "Enabled" switch comes first, pointing straight at the filter's enabled flag.
 */
#include "CFilterInfo.h"

namespace {
std::unique_ptr<CProperty> MakeProperty(const FilterParam& p)
{
    // A null name becomes an empty caption.
    const std::string caption = p.name ? p.name : "";
    // The type tag selects the template argument. FILTERPARAM_INT, FILTERPARAM_SWITCH and any
    // unknown tag all fall to int32_t.
    switch (p.type) {
    case FILTERPARAM_TEXT:
        return std::make_unique<CBaseProperty<std::string>>(caption, p.type, p.owner, p.value, p.getter, p.setter);
    case FILTERPARAM_REAL:
        return std::make_unique<CBaseProperty<float>>(caption, p.type, p.owner, p.value, p.getter, p.setter);
    case FILTERPARAM_CHOICE:
        return std::make_unique<CBaseProperty<paramSET>>(caption, p.type, p.owner, p.value, p.getter, p.setter);
    default:
        return std::make_unique<CBaseProperty<int32_t>>(caption, p.type, p.owner, p.value, p.getter, p.setter);
    }
}
} // namespace

CFilterInfo::CFilterInfo(const FilterInfo& info) : m_name(info.name ? info.name : "")
{
    // With no getter or setter, Get and Set read and write the int32_t flag directly through its
    // address.
    m_properties.push_back(std::make_unique<CBaseProperty<int32_t>>("Enabled", FILTERPARAM_SWITCH, nullptr,
                                                                     info.enabled, nullptr, nullptr));
    for (int32_t i = 0; i < info.count; ++i)
        m_properties.push_back(MakeProperty(info.params[i]));
}
