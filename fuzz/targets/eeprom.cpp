// eeprom.dat parameter file: loaded over the defaults with a unit that
// answers a time base, every value the dialogs and a measurement start derive
// from it, then saved and loaded again.

#include "FuzzSupport.h"
#include "ParameterFile.h"

#include <cstdlib>
#include <cstring>

namespace {
class FixedTimeBase : public TimeBaseSource {
public:
    std::optional<double> value;
    std::optional<double> queryTimeBase() override { return value; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("eeprom.dat", data, size);
    FixedTimeBase unit;
    // The last 8 bytes, when present, also stand for the unit's answer.
    if (size >= 8) {
        double d;
        std::memcpy(&d, data + size - 8, 8);
        unit.value = d;
    }
    ParameterFile pf;
    pf.load(path, &unit);
    for (int i = 0; i < kMaxAntennas + 1; ++i)
        (void)pf.antennaName(i);
    for (const auto& w : pf.wheels)
        (void)w.nameString();
    for (const auto& s : pf.parameterSets) {
        (void)samplingFrequencyMHz(s, pf.timeBase);
        (void)timeWindowNs(s, pf.timeBase);
        (void)stackExponent(s.stacks);
    }
    for (int source = 0; source < 3; ++source)
        (void)triggerValues(pf.selectedSet(), pf.selectedWheelEntry(), source);

    const std::string copy = fuzz::workFolder() + "/copy.dat";
    if (!pf.save(copy))
        std::abort();
    ParameterFile back;
    back.load(copy, &unit);
    if (back.toBytes() != pf.toBytes())
        std::abort(); // what is saved must load back byte for byte
    return 0;
}
