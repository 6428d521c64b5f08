/* The public header is a C interface: this file must compile as C. */
#include "filters.h"

#include <stddef.h>

int FilterHeaderCheckC(void)
{
    MeasureInfo mi = {0};
    HFILTERLIST list = FilterListCreate();
    FilterInfo* info = FilterInfoCreate();
    int size;
    mi.samples = 0;
    size = FilterListGetSize(list);
    FilterInfoDestroy(info);
    FilterListDestroy(list);
    return (int)sizeof(MeasureInfo) + size + (mi.samples == 0 ? 0 : 1);
}
