/*
 * Writes one stored profile as a SEG-Y revision 2 file. ExportSegy checks that all channels share
 * one sample count and opens every channel's .rd3 file. It then writes a textual header, a binary
 * header, and one trace header plus samples for each trace of each channel into outPath + ".part".
 * The part file replaces outPath only after a successful flush. Coordinates and shot points come
 * from the ProfileGeoref passed in, and the result carries counts and an error text instead of
 * printing.
 */
#include "SegyExport.h"

#include "CProfileSet.h"
#include "PickFile.h"
#include "ProfileGeoref.h"

#include <segyio/segy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Byte offset of the first trace header, after the 3200-byte textual and 400-byte binary headers;
// the binary header declares no extended headers.
constexpr long kTrace0 = SEGY_TEXT_HEADER_SIZE + SEGY_BINARY_HEADER_SIZE;

// Stores `v` big-endian for binary header fields that segyio has no setter for.
void putBig32(char* p, std::uint32_t v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// Stores the IEEE bit pattern of `d` big-endian, most significant byte first.
void putBigDouble(char* p, double d)
{
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    for (int i = 0; i < 8; ++i)
        p[i] = char(v >> (56 - 8 * i));
}

// Metres to whole centimetres for fields with scalar -100. 12.3456 m gives 1235; NaN or infinity
// gives 0, and huge values clamp to the 32-bit range.
std::int32_t centimetres(double metres)
{
    const double cm = std::round(metres * 100.0);
    if (!std::isfinite(cm))
        return 0;
    return std::int32_t(std::clamp(cm, -2147483647.0, 2147483647.0));
}

std::string fileDate(const std::string& path)
{
    // The file's modification time in local time as "YYYY-MM-DD HH:MM", or "unknown" when stat
    // fails.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "unknown";
    std::tm tm {};
    const std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

// 40 card images of 80 characters; segyio stores them as EBCDIC.
std::string textualHeader(const std::vector<std::string>& lines)
{
    std::string t;
    // Always 40 card images. Cards 39 and 40 are fixed, so only the caller's first 38 lines
    // appear. Each card is prefixed "C n", has non-printable characters replaced by '?', and is
    // padded or cut to 80 characters, giving 3200 in all.
    for (int i = 0; i < 40; ++i) {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "C%2d ", i + 1);
        std::string l = prefix;
        if (i == 38)
            l += "SEG-Y_REV2.0";
        else if (i == 39)
            l += "END TEXTUAL HEADER";
        else if (std::size_t(i) < lines.size())
            l += lines[std::size_t(i)];
        for (char& c : l)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
                c = '?';
        l.resize(80, ' ');
        t += l;
    }
    return t;
}

// Deleters, so that every early return closes the open inputs and the SEG-Y handle.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
struct SegyCloser {
    void operator()(segy_file* f) const { segy_close(f); }
};

} // namespace

// This one value feeds the textual header, the two-byte interval fields and the extended double
// interval.
double SegySampleIntervalPs(int frequencySteps, double systemCalibration)
{
    return double(frequencySteps) * systemCalibration * 1e6;
}

SegyExportResult ExportSegy(const CProfileSet& set, const ProfileGeoref& geo, const std::string& outPath,
                            const std::string& program)
{
    SegyExportResult r;
    if (set.profiles.empty()) {
        r.error = "the profile has no channels";
        return r;
    }
    const CProfile& first = *set.profiles.front();
    const int samples = first.samples;
    // SEG-Y's sample count fields are two-byte, which bounds the samples per trace.
    if (samples <= 0 || samples > 32767) {
        r.error = "SEG-Y holds 1 to 32767 samples per trace, the profile has " + std::to_string(samples);
        return r;
    }
    // The channel with the fewest stored traces sets the row count, and the longer channels' extra
    // traces are left out and counted. With 100, 98 and 99 traces, rows = 98, total = 297 and 3
    // are left out.
    int rows = first.tracesStored;
    long total = 0;
    for (const auto& p : set.profiles) {
        if (p->samples != samples) {
            r.error = "the channels of the profile differ in their samples per trace";
            return r;
        }
        rows = std::min(rows, p->tracesStored);
        total += p->tracesStored;
    }
    rows = std::max(rows, 0);
    r.channels = int(set.profiles.size());
    r.tracesPerChannel = rows;
    r.tracesLeftOut = int(total - long(rows) * r.channels);

    const double dtPs = SegySampleIntervalPs(first.frequencySteps, first.systemCalibration);
    const double windowNs = dtPs * samples / 1000.0;

    // Every input is opened before the output is created, so an unreadable channel fails without
    // leaving a part file.
    std::vector<std::unique_ptr<std::FILE, FileCloser>> inputs;
    for (const auto& p : set.profiles) {
        std::FILE* f = std::fopen(p->rd3Path.c_str(), "rb");
        if (!f) {
            r.error = "cannot read " + p->rd3Path;
            return r;
        }
        inputs.emplace_back(f);
    }

    const std::string part = outPath + ".part";
    std::unique_ptr<segy_file, SegyCloser> fp(segy_open(part.c_str(), "w+b"));
    if (!fp) {
        r.error = "cannot create " + outPath;
        return r;
    }
    // Closes the SEG-Y handle before removing the part file, then returns a copy of `r` carrying
    // the error.
    auto failWrite = [&](const std::string& what) {
        fp.reset();
        std::remove(part.c_str());
        r.error = "cannot write " + outPath + " (" + what + ")";
        return r;
    };

    const char* triggers[] = {"WHEEL", "TIME", "KEYBOARD"};
    // A trigger mode outside 0-2 is treated as the wheel. The interval unit is M for mode 0, S for
    // mode 1 and none for keyboard.
    const int mode = first.triggerMode >= 0 && first.triggerMode <= 2 ? first.triggerMode : 0;
    const std::string unit = mode == 0 ? " M" : mode == 1 ? " S" : "";
    std::vector<std::string> lines = {
        "PROGRAM " + program,
        "PROFILE " + set.profileName,
        "DATE " + fileDate(first.rd3Path),
        "CHANNELS " + std::to_string(r.channels) + "  TRACES PER CHANNEL " + std::to_string(rows),
        "TRACE ORDER: TRACE 1 OF EVERY CHANNEL IN ASCENDING ORDER, THEN TRACE 2 ...",
        "SAMPLES " + std::to_string(samples) + "  FORMAT 3 (2-BYTE INTEGER AS STORED)",
        "TIME WINDOW " + formatNumber(windowNs, 6) + " NS",
        "SAMPLE INTERVAL " + formatNumber(dtPs, 6) + " PS",
        "TIME AXIS SCALED BY 1E6: INTERVAL FIELDS HOLD PICOSECONDS",
        "TRIGGER " + std::string(triggers[mode]) + "  INTERVAL " + formatNumber(first.interval, 6) + unit,
        "ANTENNA " + first.antennaName + "  FREQUENCY " + formatNumber(first.frequency, 3) + " MHZ",
        "COORDINATE SYSTEM " + geo.coordinateSystem(),
        "COORDINATES IN CM (SCALAR -100)",
        "SOURCE = TRANSMITTER, GROUP = RECEIVER, CDP = CHANNEL MIDPOINT",
        "FIELD RECORD = TRACE NUMBER, TRACE IN RECORD = CHANNEL + 1",
        "SHOT POINT = DISTANCE ALONG PROFILE IN CM (SCALAR -100)",
    };
    const std::string text = textualHeader(lines);
    if (segy_write_textheader(fp.get(), 0, text.c_str()) != SEGY_OK)
        return failWrite("textual header");

    char bin[SEGY_BINARY_HEADER_SIZE];
    std::memset(bin, 0, sizeof bin);
    // The two-byte interval fields get the interval rounded to whole picoseconds and clamped to
    // 1..32767 (97.6 ps gives 98); the exact value goes into the extended double.
    const int dtField = int(std::clamp(std::round(dtPs), 1.0, 32767.0));
    // Counts are capped at 32767 for the two-byte fields; the exact channel count also goes into
    // the four-byte field written below.
    segy_set_bfield(bin, SEGY_BIN_TRACES, std::min(r.channels, 32767));
    segy_set_bfield(bin, SEGY_BIN_INTERVAL, dtField);
    segy_set_bfield(bin, SEGY_BIN_INTERVAL_ORIG, dtField);
    segy_set_bfield(bin, SEGY_BIN_SAMPLES, samples);
    segy_set_bfield(bin, SEGY_BIN_SAMPLES_ORIG, samples);
    segy_set_bfield(bin, SEGY_BIN_FORMAT, SEGY_SIGNED_SHORT_2_BYTE);
    segy_set_bfield(bin, SEGY_BIN_ENSEMBLE_FOLD, std::min(r.channels, 32767));
    segy_set_bfield(bin, SEGY_BIN_SORTING_CODE, 1); // as recorded
    segy_set_bfield(bin, SEGY_BIN_MEASUREMENT_SYSTEM, 1); // metres
    segy_set_bfield(bin, SEGY_BIN_SEGY_REVISION, 0x0200);
    segy_set_bfield(bin, SEGY_BIN_TRACE_FLAG, 1); // every trace has the same length
    segy_set_bfield(bin, SEGY_BIN_EXT_HEADERS, 0);
    // Revision 2 fields segyio has no names for (offsets from byte 3201).
    putBig32(bin + 60, std::uint32_t(r.channels));  // 3261: traces per ensemble
    putBig32(bin + 68, std::uint32_t(samples));     // 3269: samples per trace
    putBigDouble(bin + 80, dtPs);                   // 3281: extended sample interval
    putBig32(bin + 96, 16909060u);                  // 3297: byte-order constant 0x01020304
    if (segy_write_binheader(fp.get(), bin) != SEGY_OK)
        return failWrite("binary header");

    // A trace is `samples` two-byte values. The same size is taken as the record size in each .rd3
    // file, whose trace k starts at k × trsize.
    const int trsize = segy_trsize(SEGY_SIGNED_SHORT_2_BYTE, samples);
    segy_set_format(fp.get(), SEGY_SIGNED_SHORT_2_BYTE);
    std::vector<unsigned char> buf(static_cast<std::size_t>(trsize));
    char th[SEGY_TRACE_HEADER_SIZE];
    int seq = 0;
    // Traces are written trace-major: for each trace number, every channel in turn. seq counts
    // from 1, and segyio's trace index is seq - 1; with 3 channels, trace 2 of the second channel
    // (c = 1) is seq 5.
    for (int k = 0; k < rows; ++k) {
        const int trace = k + 1;
        const double distance = geo.distance(trace);
        for (int c = 0; c < r.channels; ++c) {
            std::FILE* in = inputs[std::size_t(c)].get();
            if (std::fseek(in, long(k) * trsize, SEEK_SET) != 0 || std::fread(buf.data(), 1, buf.size(), in) != buf.size())
                return failWrite("reading " + set.profiles[std::size_t(c)]->rd3Path);
            // .rd3 is little-endian; SEG-Y big-endian.
            for (std::size_t i = 0; i + 1 < buf.size(); i += 2)
                std::swap(buf[i], buf[i + 1]);

            std::memset(th, 0, sizeof th);
            ++seq;
            segy_set_field(th, SEGY_TR_SEQ_LINE, seq);
            segy_set_field(th, SEGY_TR_SEQ_FILE, seq);
            segy_set_field(th, SEGY_TR_FIELD_RECORD, trace);
            segy_set_field(th, SEGY_TR_NUMBER_ORIG_FIELD, c + 1);
            segy_set_field(th, SEGY_TR_ENSEMBLE, trace);
            segy_set_field(th, SEGY_TR_NUM_IN_ENSEMBLE, c + 1);
            segy_set_field(th, SEGY_TR_TRACE_ID, 1);
            segy_set_field(th, SEGY_TR_DATA_USE, 1);
            segy_set_field(th, SEGY_TR_SOURCE_GROUP_SCALAR, -100);
            segy_set_field(th, SEGY_TR_COORD_UNITS, 1);
            segy_set_field(th, SEGY_TR_SAMPLE_COUNT, samples);
            segy_set_field(th, SEGY_TR_SAMPLE_INTER, dtField);
            // Source, group and CDP coordinates are written only with positions and stay zero
            // otherwise. The shot point always carries the distance, which without positions is
            // (trace - 1) × spacing.
            if (geo.hasPositions()) {
                const auto s = geo.project(geo.transmitter(trace, c));
                const auto g = geo.project(geo.receiver(trace, c));
                const auto m = geo.project(geo.midpoint(trace, c));
                segy_set_field(th, SEGY_TR_SOURCE_X, centimetres(s.easting));
                segy_set_field(th, SEGY_TR_SOURCE_Y, centimetres(s.northing));
                segy_set_field(th, SEGY_TR_GROUP_X, centimetres(g.easting));
                segy_set_field(th, SEGY_TR_GROUP_Y, centimetres(g.northing));
                segy_set_field(th, SEGY_TR_CDP_X, centimetres(m.easting));
                segy_set_field(th, SEGY_TR_CDP_Y, centimetres(m.northing));
            }
            segy_set_field(th, SEGY_TR_SHOT_POINT, centimetres(distance));
            segy_set_field(th, SEGY_TR_SHOT_POINT_SCALAR, -100);
            if (segy_write_traceheader(fp.get(), seq - 1, th, kTrace0, trsize) != SEGY_OK ||
                segy_writetrace(fp.get(), seq - 1, buf.data(), kTrace0, trsize) != SEGY_OK)
                return failWrite("trace " + std::to_string(seq));
        }
    }
    // The flush, and the close by reset, happen before the rename, so only a complete file
    // replaces outPath.
    if (segy_flush(fp.get(), false) != SEGY_OK)
        return failWrite("flush");
    fp.reset();
    std::error_code ec;
    std::filesystem::rename(part, outPath, ec);
    if (ec) {
        std::remove(part.c_str());
        r.error = "cannot write " + outPath + " (" + ec.message() + ")";
        return r;
    }
    r.ok = true;
    return r;
}
