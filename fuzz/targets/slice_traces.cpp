// The plan view's slice of a stored profile: trace samples and positions as
// they come off disk (.rd3 and .cpss written elsewhere), any values at all,
// through the time-zero search, the window values, the gain balance, the
// mosaic and its raster. The first bytes choose the shape.

#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "PlanGeoref.h"
#include "ProfileSlicer.h"
#include "SliceColours.h"
#include "SliceMosaic.h"

#include <cstring>
#include <vector>

namespace {

// Reads one T from the front of the input and advances past it; with fewer than sizeof(T) bytes
// left it returns false and leaves pointer and count unchanged. memcpy copies in native byte order
// and needs no alignment.
template <typename T> bool take(const std::uint8_t*& p, std::size_t& n, T& out)
{
    if (n < sizeof(T))
        return false;
    std::memcpy(&out, p, sizeof(T));
    p += sizeof(T);
    n -= sizeof(T);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An eight-byte head of four single bytes and two 16-bit values; shorter input is dropped
    // before anything is built.
    std::uint8_t channels = 0, samples = 0, fixes = 0, cellCode = 0;
    std::int16_t from = 0, to = 0;
    if (!take(data, size, channels) || !take(data, size, samples) || !take(data, size, fixes) ||
        !take(data, size, cellCode) || !take(data, size, from) || !take(data, size, to))
        return 0;
    // Channel count 1..8 and samples per trace 1..256, so no byte value gives zero.
    const int nc = 1 + channels % 8;
    const int ns = 1 + samples;
    std::vector<PositionRecord> positions;
    // At most 15 fixes of ten bytes each (trace number, east, north); a fix cut short ends the
    // list.
    for (int i = 0; i < fixes % 16; ++i) {
        PositionRecord r;
        float e = 0, nn = 0;
        std::int16_t t = 0;
        if (!take(data, size, t) || !take(data, size, e) || !take(data, size, nn))
            break;
        r.traceNumber = t;
        r.east = e;
        r.north = nn;
        r.fixQuality = 10;
        positions.push_back(r);
    }
    CSequenceTables tables;
    ChannelOrderTable order;
    order.setChannelCount(nc);
    const ArrayGeometry geometry(tables, order, ArrayGeometrySettings {}, nc);
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    WheelLine wheel;
    wheel.headingDeg = cellCode;
    // The window bounds are in tenths, so from = 25 gives 2.5; an odd cellCode picks RMS, an even
    // one mean absolute.
    ProfileSlicer slicer(PlanGeoref(positions, {}, geometry, crs, positions.empty(), 0.02, wheel), nc, ns, 0.1,
                         {from / 10.0, to / 10.0, cellCode & 1 ? SliceMeasure::Rms : SliceMeasure::MeanAbsolute});
    // Cell size runs 0.01 to 0.20 from cellCode % 20; cellCode 7 gives 0.08.
    SliceMosaic mosaic(0.01 * (1 + cellCode % 20), 0.05);
    const std::size_t traceBytes = std::size_t(ns) * 2;
    std::vector<std::int16_t> trace(static_cast<std::size_t>(ns));
    // Each further ns*2 bytes make one trace, dealt round the channels: with nc = 3, k = 7 goes in
    // as channel 1, trace 3. A tail shorter than a trace is left unread.
    for (int k = 0; size >= traceBytes; ++k) {
        std::memcpy(trace.data(), data, traceBytes);
        data += traceBytes;
        size -= traceBytes;
        slicer.addTraces(k % nc, 1 + k / nc, trace.data(), 1);
        if (k % 64 == 63)
            slicer.flush(mosaic, false);
    }
    slicer.flush(mosaic, true);
    SliceRaster raster;
    std::string error;
    if (mosaic.raster(raster, 1 << 16, error))
        (void)SliceRgba(raster, RobustScale(raster));
    return 0;
}
