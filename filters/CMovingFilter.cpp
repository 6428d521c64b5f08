/*
 * Reads, writes and offers the moving filters' one setting, index, which the GRID line stores as a
 * window size and the dialog offers as one of five sizes.
 */
#include "CMovingFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

namespace {
const char* const kCaptions[] = {"3", "5", "7", "9", "11"};
}

bool CMovingFilter::Load(CLineReader& in)
{
    int32_t size = GridIndexToSize(index);
    if (!in.ReadInt("GRID", size))
        return false;
    // The read size is turned back into an index, with kMaxIndex as its upper limit.
    index = GridSizeToIndex(size, kMaxIndex);
    return true;
}

bool CMovingFilter::Save(CLineWriter& out) const
{
    return out.Int("GRID", GridIndexToSize(index));
}

void CMovingFilter::GetInfo(FilterInfo* info)
{
    m_set = {kCaptions, 5, &index};
    FilterParam* p = BeginInfo(info, 1);
    Param(&p[0], "Grid size", FILTERPARAM_CHOICE, &m_set, nullptr, nullptr);
}
