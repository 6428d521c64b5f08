/* Public C interface of libfilters: ordered filter lists for 16-bit GPR trace
 * blocks, their definition files and their settings dialogs.
 * Every export returns 1 (or a non-null pointer) on success and 0 (or null) on
 * failure; no C++ exception ever leaves the library.
 *
 * Ownership: a list handle belongs to the caller until FilterListDestroy; a
 * FilterInfo until FilterInfoDestroy. The names and value addresses a
 * FilterInfo points at belong to the filter and become invalid when the
 * filter is removed or the list is destroyed or reloaded. Trace blocks and
 * MeasureInfo records belong to the caller. The library starts no thread;
 * call it from one thread (the dialogs need the Qt GUI thread). */
#ifndef DELVA_FILTERS_H
#define DELVA_FILTERS_H

#include <stdint.h>

#if defined(FILTERS_BUILDING_LIBRARY)
#define FILTERS_API __attribute__((visibility("default")))
#else
#define FILTERS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Describes a trace block: traces × samples values, trace after trace.
 * Passed by value; 48 bytes with natural alignment. */
typedef struct MeasureInfo {
    int32_t samples;          /* samples per trace */
    int32_t traces;           /* traces in the block */
    double frequency;         /* sampling frequency, MHz */
    double reserved;          /* always 0.0 */
    double antennaSeparation; /* metres */
    double interval;          /* trace interval, metres or seconds */
    int32_t intervalKind;     /* 1 distance interval, 0 time interval */
    int32_t padding;
} MeasureInfo;

/* Parameter types of FilterParam.type */
enum { FILTERPARAM_TEXT = 0, FILTERPARAM_INT = 1, FILTERPARAM_REAL = 2, FILTERPARAM_SWITCH = 3, FILTERPARAM_CHOICE = 4 };

/* A choice parameter: captions and the address of the chosen index. */
typedef struct paramSET {
    const char* const* captions;
    int32_t count;
    int32_t* index;
} paramSET;

/* Reads the current value into *value (int32_t for integer and switch
 * parameters, float for real ones); returns 1. */
typedef int (*FilterParamGetter)(void* owner, void* value);
/* Range-checks and stores *value; returns 1 when accepted, 0 when refused
 * (the operator has then been told the accepted range). */
typedef int (*FilterParamSetter)(void* owner, const void* value);

typedef struct FilterParam {
    void* owner;              /* the filter */
    const char* name;         /* caption, owned by the library */
    int32_t type;             /* FILTERPARAM_* */
    void* value;              /* value inside the filter (paramSET* for choices), or null */
    FilterParamGetter getter; /* or null */
    FilterParamSetter setter; /* or null */
} FilterParam;

typedef struct FilterInfo {
    const char* name;    /* display name, valid while the filter exists */
    int32_t* enabled;    /* address of the filter's enabled flag */
    int32_t count;       /* number of params */
    FilterParam* params; /* owned by this record */
} FilterInfo;

typedef void* HFILTERLIST;

FILTERS_API HFILTERLIST FilterListCreate(void);
FILTERS_API HFILTERLIST FilterListCreateCopy(HFILTERLIST list);
FILTERS_API int FilterListDestroy(HFILTERLIST list);
FILTERS_API int FilterListLoad(HFILTERLIST list, const char* path);
FILTERS_API int FilterListSave(HFILTERLIST list, const char* path);
FILTERS_API int FilterListGetSize(HFILTERLIST list);
FILTERS_API int FilterListGetFilter(HFILTERLIST list, FilterInfo* info, int index);
FILTERS_API int FilterListRemoveFilter(HFILTERLIST list, int index);
FILTERS_API int FilterListApply(HFILTERLIST list, const int16_t* in, int16_t* out, MeasureInfo info);
/* parent: a QWidget* or null */
FILTERS_API int FilterListEdit(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info);
FILTERS_API int FilterListEditFilter(HFILTERLIST list, void* parent, const int16_t* data, MeasureInfo info,
                                     int index);
FILTERS_API FilterInfo* FilterInfoCreate(void);
FILTERS_API int FilterInfoDestroy(FilterInfo* info);
FILTERS_API int MeasureInfoLoad(MeasureInfo* info, const char* path);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(MeasureInfo) == 48, "MeasureInfo crosses the library boundary as 48 bytes");
#endif

#endif
