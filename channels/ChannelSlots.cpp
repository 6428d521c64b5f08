/*
 * Lists one slot per receiver of each non-empty entry, table 1 before table 2, in entry order.
 */
#include "ChannelSlots.h"

#include "CSequenceTables.h"

std::vector<SlotPair> SlotsFromTables(const CSequenceTables& tables)
{
    std::vector<SlotPair> slots;
    for (int t = 1; t <= 2; ++t)
        for (const CSequence& s : tables.table(t))
            if (!s.isEmptySlot())
                for (std::uint8_t r : s.receivers)
                    slots.push_back({t, s.transmitter, r});
    return slots;
}
