// PROFILE.qc.json: read through the file as `delva qc` does; a record that
// reads is written again and must read back to the same counters.

#include "FuzzSupport.h"
#include "QcRecord.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("P.qc.json", data, size);
    QcRecord r;
    std::string error;
    if (!readQcRecord(path, r, error))
        return 0;
    (void)r.badChannels();
    const std::string copy = fuzz::workFolder() + "/copy.qc.json";
    if (!writeQcRecord(copy, r))
        std::abort();
    QcRecord back;
    if (!readQcRecord(copy, back, error))
        std::abort();
    if (back.channels.size() != r.channels.size() || back.alarms.size() != r.alarms.size() ||
        back.lostMessages != r.lostMessages || back.badChannels() != r.badChannels() || back.profile != r.profile)
        std::abort();
    return 0;
}
