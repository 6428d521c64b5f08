// TSIP packets from the GPS port: DLE framing with stuffing, fed in chunks
// whose sizes the input chooses; every packet id the reader knows.

#include "CSerialCommHelper.h"
#include "GpsReceiver.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CSerialCommHelper port;
    GpsShared shared;
    GpsReceiver rx(port, shared);
    rx.setProtocol(GpsReceiver::Tsip);
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    const std::size_t n = size - 1;
    const std::size_t step = 1 + data[0]; // 1..256
    for (std::size_t i = 0; i < n; i += step)
        rx.Feed(bytes + i, std::min(step, n - i));
    (void)rx.satellites();
    (void)rx.tsip();
    (void)shared.snapshot();
    return 0;
}
