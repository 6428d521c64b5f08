// .cfb channel order: load, validate against the slots of the firing tables
// (the built-in 16 channels, or the 27-channel set chosen by the first byte
// being odd), build the channel names and save, as a measurement start does.

#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ChannelSlots.h"
#include "FuzzSupport.h"

#include <cstdlib>

namespace {
std::vector<SlotPair> twentySevenSlots()
{
    // Table 1: T1..T9 each with three receivers; table 2 empty.
    CSequenceTables t;
    t.table(1).clear();
    for (int tx = 1; tx <= 9; ++tx)
        t.table(1).push_back(CSequence(std::uint8_t(tx), {std::uint8_t(tx), std::uint8_t(tx + 1), std::uint8_t(tx + 2)}));
    return SlotsFromTables(t);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<SlotPair> sixteen = SlotsFromTables(CSequenceTables());
    static const std::vector<SlotPair> twentySeven = twentySevenSlots();
    const auto& slots = (size > 0 && (data[0] & 1)) ? twentySeven : sixteen;

    const std::string path = fuzz::writeFile("ch_order.cfb", data, size);
    ChannelOrderTable order;
    order.setChannelCount(int(slots.size()));
    if (!order.LoadOrder(path))
        std::abort();
    order.ValidateOrder(slots);
    order.BuildChannelNames(int(slots.size()));
    for (int i = 0; i < int(slots.size()) + 2; ++i)
        (void)order.channelName(i);
    (void)MakeChannelName(order.rows[0].configText);
    order.updateOffsetExtent();

    const std::string saved = fuzz::workFolder() + "/saved.cfb";
    if (!order.SaveOrder(saved))
        std::abort();
    ChannelOrderTable again;
    again.setChannelCount(int(slots.size()));
    again.LoadOrder(saved);
    return 0;
}
