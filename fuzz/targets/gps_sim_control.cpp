// delva-gps-sim's commands: a --schedule text and the lines of its control
// input, applied to the options and then an epoch sent with them.
#include "GpsSimControl.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<int, std::string>> schedule;
    std::string why;
    GpsSimOptions o;
    if (ParseGpsSimSchedule(text, schedule, why))
        for (const auto& [epoch, command] : schedule)
            (void)ApplyGpsSimCommand(command, o, why);
    std::size_t from = 0;
    for (std::size_t nl = text.find('\n'); from < text.size(); nl = text.find('\n', from)) {
        const std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        (void)ApplyGpsSimCommand(line, o, why);
        if (nl == std::string::npos)
            break;
        from = nl + 1;
    }
    GpsSimStream stream(o);
    (void)stream.next();
    return 0;
}
