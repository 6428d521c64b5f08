/*
 * Reads, writes and describes a grid filter's size. The file stores the side length on a GRID
 * line, the object keeps a size index, and GetInfo offers that index as one of five captions.
 */
#include "CGridFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

namespace {
const char* const kCaptions[] = {"3x3", "5x5", "7x7", "9x9", "11x11"};
}

int32_t GridSizeToIndex(int32_t size, int32_t maxIndex)
{
    // Size 7 gives index 2, size 4 gives 0 through integer division, and size 1 gives -1, which is
    // clamped to 0.
    const int64_t index = (static_cast<int64_t>(size) - 3) / 2;
    return static_cast<int32_t>(std::clamp<int64_t>(index, 0, maxIndex));
}

bool CGridFilter::Load(CLineReader& in)
{
    // The current size is the default, so a GRID line without a number keeps the index.
    int32_t size = GridIndexToSize(index);
    if (!in.ReadInt("GRID", size))
        return false;
    index = GridSizeToIndex(size, kMaxIndex);
    return true;
}

bool CGridFilter::Save(CLineWriter& out) const
{
    return out.Int("GRID", GridIndexToSize(index));
}

void CGridFilter::GetInfo(FilterInfo* info)
{
    m_set = {kCaptions, 5, &index};
    FilterParam* p = BeginInfo(info, 1);
    Param(&p[0], "Grid size", FILTERPARAM_CHOICE, &m_set, nullptr, nullptr);
}
