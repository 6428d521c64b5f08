/*
 * Supplies the shared filter behaviour: Apply copies the block unchanged, and BeginInfo and Param
 * fill a FilterInfo with parameter descriptions whose owner pointer the setters cast back to the
 * filter. AcceptInt and AcceptReal check half-open ranges and warn the operator on a refusal.
 */
#include "CFilter.h"

#include "FilterMessage.h"
#include "FilterDialogs.h"

#include <cstdio>
#include <cstring>

CFilter::~CFilter() = default;

bool CFilter::Edit(void* parent)
{
    return RunFilterSettingsDialog(*this, parent);
}

bool CFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    const std::size_t n = BlockValues(info);
    if (n)
        std::memcpy(out, in, n * sizeof(float));
    return true;
}

void CFilter::GetInfo(FilterInfo* info)
{
    BeginInfo(info, 0);
}

FilterParam* CFilter::BeginInfo(FilterInfo* info, int count)
{
    // Each call replaces the previous array, so params must be null or come from an earlier new[]
    // here.
    delete[] info->params;
    info->params = nullptr;
    info->count = 0;
    info->name = GetName();
    info->enabled = &enabled;
    if (count > 0) {
        // The trailing parentheses zero every field, so unset getters and setters are null.
        info->params = new FilterParam[count]();
        info->count = count;
    }
    return info->params;
}

FilterParam& CFilter::Param(FilterParam* p, const char* name, int32_t type, void* value,
                            FilterParamGetter getter, FilterParamSetter setter)
{
    p->owner = this;
    p->name = name;
    p->type = type;
    p->value = value;
    p->getter = getter;
    p->setter = setter;
    return *p;
}

bool AcceptInt(int32_t value, int32_t low, int32_t high)
{
    // High is exclusive: with a range of 0 .. 4096, 4096 itself is refused.
    if (value >= low && value < high)
        return true;
    char text[96];
    std::snprintf(text, sizeof text, "Value must be between %d and %d", low, high);
    ShowFilterWarning(text, "Invalid number");
    return false;
}

bool AcceptReal(double value, double low, double high)
{
    if (value >= low && value < high)
        return true;
    char text[160];
    std::snprintf(text, sizeof text, "Value must be between %lf and %lf", low, high);
    ShowFilterWarning(text, "Invalid number");
    return false;
}

std::size_t BlockValues(const MeasureInfo* info)
{
    if (!info || info->samples <= 0 || info->traces <= 0)
        return 0;
    // Both counts become size_t before multiplying, so large blocks do not overflow int.
    return static_cast<std::size_t>(info->samples) * static_cast<std::size_t>(info->traces);
}
