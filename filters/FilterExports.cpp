// The C interface of the library. Every entry point catches everything: no
// exception may cross into the caller.
#include "filters.h"

#include "CFilter.h"
#include "FilterDialogs.h"
#include "FilterList.h"
#include "MeasureInfoReader.h"
#include "PreviewState.h"

#include <new>

namespace {
FilterList* AsList(HFILTERLIST h)
{
    return static_cast<FilterList*>(h);
}
} // namespace

extern "C" {

FILTERS_API HFILTERLIST FilterListCreate(void)
{
    try {
        return new FilterList;
    } catch (...) {
        return nullptr;
    }
}

FILTERS_API HFILTERLIST FilterListCreateCopy(HFILTERLIST list)
{
    try {
        if (!list)
            return nullptr;
        return FilterList::CopyOf(*AsList(list)).release();
    } catch (...) {
        return nullptr;
    }
}

FILTERS_API int FilterListDestroy(HFILTERLIST list)
{
    try {
        delete AsList(list);
        return 1;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListLoad(HFILTERLIST list, const char* path)
{
    try {
        return list && path && AsList(list)->Load(path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListSave(HFILTERLIST list, const char* path)
{
    try {
        if (!list)
            return 0;
        std::optional<std::string> p;
        if (path)
            p = path;
        return AsList(list)->Save(p) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListGetSize(HFILTERLIST list)
{
    try {
        return list ? static_cast<int>(AsList(list)->filters.size()) : 0;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListGetFilter(HFILTERLIST list, FilterInfo* info, int index)
{
    try {
        if (!list || !info || index < 0 || static_cast<std::size_t>(index) >= AsList(list)->filters.size())
            return 0;
        AsList(list)->filters[index]->GetInfo(info);
        return 1;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListRemoveFilter(HFILTERLIST list, int index)
{
    try {
        if (!list || index < 0 || static_cast<std::size_t>(index) >= AsList(list)->filters.size())
            return 0;
        auto& v = AsList(list)->filters;
        v.erase(v.begin() + index);
        return 1;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListApply(HFILTERLIST list, const int16_t* in, int16_t* out, MeasureInfo info)
{
    try {
        return list && AsList(list)->Apply(in, out, info) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListEdit(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info)
{
    try {
        if (!list)
            return 0;
        FilterList& target = *AsList(list);
        std::unique_ptr<FilterList> working = FilterList::CopyOf(target);
        if (!RunFilterManagerDialog(*working, parent, data, info))
            return 0;
        target.ReplaceBy(*working);
        return 1;
    } catch (...) {
        return 0;
    }
}

FILTERS_API int FilterListEditFilter(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info,
                                     int index)
{
    try {
        return list && EditFilterWithPreview(*AsList(list), index, parent, data, info) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

FILTERS_API FilterInfo* FilterInfoCreate(void)
{
    try {
        return new FilterInfo{};
    } catch (...) {
        return nullptr;
    }
}

FILTERS_API int FilterInfoDestroy(FilterInfo* info)
{
    if (info) {
        delete[] info->params;
        delete info;
    }
    return 1;
}

FILTERS_API int MeasureInfoLoad(MeasureInfo* info, const char* path)
{
    try {
        return info && path && ReadMeasureInfo(*info, path) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
