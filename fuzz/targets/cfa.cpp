// .cfa firing tables: load, regroup, turn into control-unit slots and upload
// to a unit that accepts everything, as the channel dialog and a measurement
// start do; then the written text must read back to the same tables.

#include "CSequenceTables.h"
#include "ChannelSlots.h"
#include "FuzzSupport.h"
#include "UnitCommander.h"

#include <cstdlib>

namespace {
class AcceptingUnit : public UnitCommander {
public:
    bool isConnected() const override { return true; }
    int command(int, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) override
    {
        ++commands;
        return 0;
    }
    long commands = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("channels.cfa", data, size);
    CSequenceTables tables;
    if (!tables.LoadTables(path))
        std::abort(); // the file exists: opening it cannot fail

    CSequenceTables reread;
    reread.fromCfaText(tables.toCfaText());
    if (!(reread == tables))
        std::abort(); // what we write must read back unchanged

    (void)tables.totalChannels();
    AcceptingUnit unit;
    const auto slots = SlotsFromTables(tables);
    std::vector<int> slotMap(slots.size());
    for (std::size_t i = 0; i < slotMap.size(); ++i)
        slotMap[i] = int(i);
    tables.SendToControlUnit(unit, slotMap);
    for (int t = 1; t <= 2; ++t) {
        for (const auto& s : tables.table(t))
            (void)CSequenceTables::displayLine(s);
        (void)CSequenceTables::hasSpacingViolation(tables.table(t), tables.transmitterSpacing());
        tables.RegroupTable(t);
    }
    tables.SendToControlUnit(unit, slotMap);
    return 0;
}
