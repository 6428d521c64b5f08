// The C interface of the library. Every entry point runs inside Guarded: no
// exception may cross into the caller.
#include "filters.h"

#include "CFilter.h"
#include "FilterDialogs.h"
#include "FilterExportGuard.h"
#include "FilterList.h"
#include "MeasureInfoReader.h"
#include "PreviewState.h"

namespace {
// The handle is the FilterList pointer, cast back as it is.
FilterList* AsList(HFILTERLIST h)
{
    return static_cast<FilterList*>(h);
}
} // namespace

extern "C" {

FILTERS_API HFILTERLIST FilterListCreate(void)
{
    // An allocation failure is caught by Guarded and yields a null handle.
    return Guarded(__func__, [&]() -> HFILTERLIST { return new FilterList; });
}

FILTERS_API HFILTERLIST FilterListCreateCopy(HFILTERLIST list)
{
    return Guarded(__func__, [&]() -> HFILTERLIST {
        if (!list)
            return nullptr;
        // Ownership passes to the caller; FilterListDestroy deletes it.
        return FilterList::CopyOf(*AsList(list)).release();
    });
}

FILTERS_API int FilterListDestroy(HFILTERLIST list)
{
    // Deleting a null handle does nothing, so this returns 1 for it too.
    return Guarded(__func__, [&] {
        delete AsList(list);
        return 1;
    });
}

FILTERS_API int FilterListLoad(HFILTERLIST list, const char* path)
{
    // A null list or path gives 0 before any file is touched.
    return Guarded(__func__, [&] { return list && path && AsList(list)->Load(path) ? 1 : 0; });
}

FILTERS_API int FilterListSave(HFILTERLIST list, const char* path)
{
    return Guarded(__func__, [&] {
        if (!list)
            return 0;
        // A null path leaves the optional empty, so Save writes to the list's own file name.
        std::optional<std::string> p;
        if (path)
            p = path;
        return AsList(list)->Save(p) ? 1 : 0;
    });
}

FILTERS_API int FilterListGetSize(HFILTERLIST list)
{
    return Guarded(__func__, [&] { return list ? static_cast<int>(AsList(list)->filters.size()) : 0; });
}

FILTERS_API int FilterListGetFilter(HFILTERLIST list, FilterInfo* info, int index)
{
    return Guarded(__func__, [&] {
        // An out-of-range index returns 0 and leaves info untouched.
        if (!list || !info || index < 0 || static_cast<std::size_t>(index) >= AsList(list)->filters.size())
            return 0;
        AsList(list)->filters[index]->GetInfo(info);
        return 1;
    });
}

FILTERS_API int FilterListRemoveFilter(HFILTERLIST list, int index)
{
    return Guarded(__func__, [&] {
        if (!list || index < 0 || static_cast<std::size_t>(index) >= AsList(list)->filters.size())
            return 0;
        auto& v = AsList(list)->filters;
        // Erasing destroys the filter, since the list owns it through a unique_ptr.
        v.erase(v.begin() + index);
        return 1;
    });
}

FILTERS_API int FilterListApply(HFILTERLIST list, const int16_t* in, int16_t* out, MeasureInfo info)
{
    // info is taken by value, and a null handle gives 0 without touching out.
    return Guarded(__func__, [&] { return list && AsList(list)->Apply(in, out, info) ? 1 : 0; });
}

FILTERS_API int FilterListEdit(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info)
{
    return Guarded(__func__, [&] {
        if (!list)
            return 0;
        FilterList& target = *AsList(list);
        // The dialog works on a copy, so cancelling leaves the list as it was; only after OK are
        // its filters replaced by clones of the edited ones.
        std::unique_ptr<FilterList> working = FilterList::CopyOf(target);
        if (!RunFilterManagerDialog(*working, parent, data, info))
            return 0;
        target.ReplaceBy(*working);
        return 1;
    });
}

FILTERS_API int FilterListEditFilter(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info,
                                     int index)
{
    return Guarded(__func__, [&] {
        return list && EditFilterWithPreview(*AsList(list), index, parent, data, info) ? 1 : 0;
    });
}

FILTERS_API FilterInfo* FilterInfoCreate(void)
{
    return Guarded(__func__, [&]() -> FilterInfo* { return new FilterInfo{}; });
}

FILTERS_API int FilterInfoDestroy(FilterInfo* info)
{
    // Runs outside Guarded; the params array is freed with delete[] before the struct.
    if (info) {
        delete[] info->params;
        delete info;
    }
    return 1;
}

FILTERS_API int MeasureInfoLoad(MeasureInfo* info, const char* path)
{
    return Guarded(__func__, [&] { return info && path && ReadMeasureInfo(*info, path) ? 1 : 0; });
}

} // extern "C"
