// NMEA from the GPS port: the receiver's line cutter and sentence readers, fed
// in chunks whose sizes the input chooses, each record published as the
// reader thread does; the GGA and RMC field readers also get the whole input.

#include "CSerialCommHelper.h"
#include "GpsReceiver.h"
#include "NmeaSentence.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string whole(reinterpret_cast<const char*>(data) + 1, size - 1);
    RmcRecord rec;
    nmea::decodeRmc(whole, rec);
    (void)nmea::readGga(whole);
    (void)nmea::ggaChecksumOk(whole);

    CSerialCommHelper port;
    GpsShared shared;
    shared.centre = {59.9, 10.7, 100};
    GpsReceiver rx(port, shared);
    rx.setProtocol(GpsReceiver::Nmea);
    // The first byte sets the chunk size (1..256).
    const std::size_t step = 1 + data[0];
    for (std::size_t i = 0; i < whole.size(); i += step)
        rx.Feed(whole.data() + i, std::min(step, whole.size() - i));
    (void)rx.lastSentence();
    (void)shared.snapshot();
    return 0;
}
