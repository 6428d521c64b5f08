/*
 * Owns the single preview state shared with a filter's settings dialog and fills it before that
 * dialog opens. The caller's 16-bit traces are converted to float and run through the enabled
 * filters that come before the edited one. A scope guard clears the state on every exit after
 * setup.
 */
#include "PreviewState.h"

#include "CFilter.h"
#include "FilterList.h"

#include <utility>

PreviewState& ThePreviewState()
{
    static PreviewState state;
    return state;
}

namespace {
// Clears the preview state however the dialog ends.
struct PreviewGuard {
    ~PreviewGuard()
    {
        PreviewState& st = ThePreviewState();
        st.input = {};
        st.output = {};
        st.info = {};
        st.active = false;
    }
};
} // namespace

bool EditFilterWithPreview(FilterList& list, int index, void* parent, const int16_t* data,
                           const MeasureInfo& info)
{
    if (index < 0 || static_cast<std::size_t>(index) >= list.filters.size())
        return false;
    PreviewState& st = ThePreviewState();
    // The guard is declared before any field is filled, so a return or an exception from Apply or
    // Edit still clears the state through its destructor.
    PreviewGuard guard;
    MeasureInfo mi = info;
    if (mi.samples < 0)
        mi.samples = 0;
    // A null data pointer is treated as an empty block by zeroing traces.
    if (mi.traces < 0 || !data)
        mi.traces = 0;
    const std::size_t n = BlockValues(&mi);
    st.input.assign(n, 0.0f);
    st.output.assign(n, 0.0f);
    st.info = mi;
    st.active = true;
    for (std::size_t i = 0; i < n; ++i)
        st.input[i] = data[i];
    for (int i = 0; i < index; ++i) {
        CFilter& f = *list.filters[i];
        // A filter whose Apply fails leaves input as it was. On success the swap makes the output
        // the next filter's input without copying.
        if (f.enabled && n && f.Apply(st.input.data(), st.output.data(), &mi))
            std::swap(st.input, st.output);
    }
    return list.filters[index]->Edit(parent);
}
