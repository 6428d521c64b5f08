/*
 * Converts the 2944-byte parameter image to and from the ParameterFile fields and derives
 * measurement values from a parameter set. toBytes starts from m_image and writes each field at
 * its fixed offset, so bytes that no field covers go back out unchanged. fromBytes overlays the
 * new bytes on that same start and then parses every field. load and save add file access, the
 * unit's time base and the selection checks.
 */
#include "ParameterFile.h"

#include "FileReplace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// Layout: 40 names of 20 bytes fill 64 to 864, 40 sets of 32 bytes fill 896 to 2176, and 20 wheels
// of 32 bytes fill 2208 to 2848. The header set takes 2900 to 2932, then come the three selection
// bytes; every other byte is reserved.
constexpr std::size_t kOffTimeBase = 0;
constexpr std::size_t kOffAntennaCount = 32;
constexpr std::size_t kOffWheelCount = 36;
constexpr std::size_t kOffAntennaNames = 64;
constexpr std::size_t kOffParameterSets = 896;
constexpr std::size_t kOffWheels = 2208;
constexpr std::size_t kOffHeaderSet = 2900;
constexpr std::size_t kOffSelectedAntenna = 2932;
constexpr std::size_t kOffTriggerSource = 2933;
constexpr std::size_t kOffSelectedWheel = 2934;

// Reads through a byte buffer and memcpy, so fields at odd offsets, such as the doubles at 9 and
// 18, need no alignment.
template <typename T> T getLE(const std::uint8_t* p)
{
    std::uint8_t b[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i)
        b[i] = p[i]; // the image is little-endian, as is every target we build for
    T v;
    std::memcpy(&v, b, sizeof(T));
    return v;
}

template <typename T> void putLE(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

static_assert(std::endian::native == std::endian::little, "the parameter image is little-endian");

} // namespace

void ParameterSet::read(const std::uint8_t* p)
{
    samples = getLE<std::uint16_t>(p + 0);
    stacks = getLE<std::uint16_t>(p + 2);
    signalPosition = getLE<std::uint16_t>(p + 4);
    frequencySteps = getLE<std::uint16_t>(p + 6);
    triggerCode = p[8];
    interval = getLE<double>(p + 9);
    reserved17 = p[17];
    antennaSeparation = getLE<double>(p + 18);
    std::memcpy(reserved26.data(), p + 26, reserved26.size());
}

void ParameterSet::write(std::uint8_t* p) const
{
    putLE(p + 0, samples);
    putLE(p + 2, stacks);
    putLE(p + 4, signalPosition);
    putLE(p + 6, frequencySteps);
    p[8] = triggerCode;
    putLE(p + 9, interval);
    p[17] = reserved17;
    putLE(p + 18, antennaSeparation);
    std::memcpy(p + 26, reserved26.data(), reserved26.size());
}

std::string WheelEntry::nameString() const
{
    // strnlen stops at the array end, so a 20-character name read without a terminator still
    // yields all 20 characters.
    return std::string(name.data(), strnlen(name.data(), name.size()));
}

void WheelEntry::setName(const std::string& n)
{
    name.fill(0);
    // At most 19 characters are copied, leaving the last byte zero from the fill.
    std::memcpy(name.data(), n.data(), std::min(n.size(), name.size() - 1));
}

void WheelEntry::read(const std::uint8_t* p)
{
    std::memcpy(name.data(), p, name.size());
    calibration = getLE<double>(p + 20);
    direction = getLE<std::int16_t>(p + 28);
    std::memcpy(reserved30.data(), p + 30, reserved30.size());
}

void WheelEntry::write(std::uint8_t* p) const
{
    std::memcpy(p, name.data(), name.size());
    putLE(p + 20, calibration);
    putLE(p + 28, direction);
    std::memcpy(p + 30, reserved30.data(), reserved30.size());
}

ParameterFile::ParameterFile()
{
    for (int i = 0; i < kMaxAntennas; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Antenna %d", i + 1);
        setAntennaName(i, buf);
    }
    for (int i = 0; i < kMaxWheels; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Wheel %d", i + 1);
        wheels[i].setName(buf);
    }
    // Seeds the reserved-byte image from the defaults, so a later fromBytes of a short file keeps
    // the default values past its end.
    m_image = toBytes();
}

std::string ParameterFile::antennaName(int i) const
{
    if (i < 0 || i >= kMaxAntennas)
        return {};
    const auto& n = antennaNames[i];
    return std::string(n.data(), strnlen(n.data(), n.size()));
}

void ParameterFile::setAntennaName(int i, const std::string& n)
{
    if (i < 0 || i >= kMaxAntennas)
        return;
    antennaNames[i].fill(0);
    std::memcpy(antennaNames[i].data(), n.data(), std::min(n.size(), std::size_t(kAntennaNameSize - 1)));
}

std::array<std::uint8_t, kParameterFileSize> ParameterFile::toBytes() const
{
    std::array<std::uint8_t, kParameterFileSize> b = m_image;
    putLE(b.data() + kOffTimeBase, timeBase);
    putLE(b.data() + kOffAntennaCount, antennaCount);
    putLE(b.data() + kOffWheelCount, wheelCount);
    for (int i = 0; i < kMaxAntennas; ++i)
        std::memcpy(b.data() + kOffAntennaNames + i * kAntennaNameSize, antennaNames[i].data(), kAntennaNameSize);
    for (int i = 0; i < kMaxAntennas; ++i)
        parameterSets[i].write(b.data() + kOffParameterSets + i * kParameterSetSize);
    for (int i = 0; i < kMaxWheels; ++i)
        wheels[i].write(b.data() + kOffWheels + i * kWheelEntrySize);
    headerSet.write(b.data() + kOffHeaderSet);
    b[kOffSelectedAntenna] = selectedAntenna;
    b[kOffTriggerSource] = triggerSource;
    b[kOffSelectedWheel] = selectedWheel;
    return b;
}

void ParameterFile::fromBytes(std::span<const std::uint8_t> bytes)
{
    // The input is overlaid on the current serialisation. A 40-byte file replaces only the time
    // base and the two counts; every later field keeps its present value.
    auto b = toBytes();
    const std::size_t n = std::min(bytes.size(), b.size());
    std::memcpy(b.data(), bytes.data(), n);
    m_image = b;
    timeBase = getLE<double>(b.data() + kOffTimeBase);
    antennaCount = getLE<std::uint16_t>(b.data() + kOffAntennaCount);
    wheelCount = getLE<std::uint16_t>(b.data() + kOffWheelCount);
    for (int i = 0; i < kMaxAntennas; ++i)
        std::memcpy(antennaNames[i].data(), b.data() + kOffAntennaNames + i * kAntennaNameSize, kAntennaNameSize);
    for (int i = 0; i < kMaxAntennas; ++i)
        parameterSets[i].read(b.data() + kOffParameterSets + i * kParameterSetSize);
    for (int i = 0; i < kMaxWheels; ++i)
        wheels[i].read(b.data() + kOffWheels + i * kWheelEntrySize);
    headerSet.read(b.data() + kOffHeaderSet);
    selectedAntenna = b[kOffSelectedAntenna];
    triggerSource = b[kOffTriggerSource];
    selectedWheel = b[kOffSelectedWheel];
}

bool ParameterFile::load(const std::filesystem::path& file, TimeBaseSource* unit)
{
    bool ok = false;
    // A folder opens as a stream on Linux and reads as empty; it is no file.
    std::error_code ec;
    const bool isFolder = std::filesystem::is_directory(file, ec);
    std::ifstream in;
    if (!isFolder)
        in.open(file, std::ios::binary);
    if (in.is_open()) {
        std::array<std::uint8_t, kParameterFileSize> buf{};
        in.read(reinterpret_cast<char*>(buf.data()), buf.size());
        const auto got = static_cast<std::size_t>(in.gcount());
        fromBytes(std::span<const std::uint8_t>(buf.data(), got));
        ok = true;
    }
    // Runs even when the file was not read, and overrides whatever time base the file held: with
    // no unit the result is always 0.01.
    applyTimeBase(unit ? unit->queryTimeBase() : std::nullopt);
    validateSelections();
    return ok;
}

bool ParameterFile::save(const std::filesystem::path& file) const
{
    // A failed write must leave the previous antenna and wheel tables whole.
    const auto b = toBytes();
    return writeFileReplacing(file.string(), std::string(reinterpret_cast<const char*>(b.data()), b.size()));
}

void ParameterFile::applyTimeBase(std::optional<double> fromUnit)
{
    // For example, 0.5 from the unit is out of range and gives 0.01, as does no answer; 0.002 is
    // kept.
    if (fromUnit && *fromUnit >= 1e-11 && *fromUnit <= 0.1)
        timeBase = *fromUnit;
    else
        timeBase = 0.01;
}

void ParameterFile::validateSelections()
{
    // A selection outside its range falls back to 0, for example antenna 7 when antennaCount is 5,
    // or trigger source 3.
    if (selectedAntenna >= antennaCount)
        selectedAntenna = 0;
    if (triggerSource > 2)
        triggerSource = 0;
    if (selectedWheel >= wheelCount)
        selectedWheel = 0;
}

double samplingFrequencyMHz(const ParameterSet& s, double timeBase)
{
    // The period per sample in µs is inverted to get MHz: 10 steps × 0.01 µs = 0.1 µs gives 10
    // MHz.
    const double p = s.frequencySteps * timeBase;
    return p == 0.0 ? 0.0 : 1.0 / p;
}

double timeWindowNs(const ParameterSet& s, double timeBase)
{
    // 512 samples × 10 steps × 0.01 µs = 51.2 µs, scaled by 1000 to 51200 ns.
    return double(s.samples) * s.frequencySteps * 1000.0 * timeBase;
}

int stackExponent(std::uint16_t stacks)
{
    // This is the floor of log2: 4 gives 2, 5 also gives 2, and 0 and 1 give 0.
    int e = 0;
    while (stacks > 1) {
        stacks >>= 1;
        ++e;
    }
    return e;
}

namespace {
// Whole trigger counts in `product`, at least 1 (NaN, negatives and an
// uncalibrated wheel included). Two decimal values multiplied can land a hair
// below the whole number they stand for (0.29 m x 100 counts/m gives
// 28.999999999999996); that is not one count fewer.
std::uint32_t wholeCounts(double product)
{
    // The relative nudge of 1e-12 lifts 28.999999999999996 to just over 29 before the floor. NaN
    // fails the c >= 1 test and yields 1, and anything past the uint32 range is clamped.
    const double c = std::floor(product + std::fabs(product) * 1e-12);
    if (!(c >= 1.0))
        return 1u;
    return c >= 4294967295.0 ? 4294967295u : std::uint32_t(c);
}
} // namespace

TriggerValues triggerValues(const ParameterSet& s, const WheelEntry& w, int triggerSource)
{
    TriggerValues v;
    if (triggerSource == TriggerTime) {
        // At 1024 counts per second, an interval of 0.05 gives 51 counts and an actual interval of
        // 51/1024 = 0.0498.
        v.countsPerTrace = wholeCounts(s.interval * 1024.0);
        v.actualInterval = v.countsPerTrace / 1024.0;
        v.traceDirection = 1;
    } else {
        // An interval of 0.05 m at 100 counts/m gives 5 counts and 0.05 m. An uncalibrated wheel
        // gives 1 count and an actual interval of 0.
        v.countsPerTrace = wholeCounts(s.interval * w.calibration);
        v.actualInterval = w.calibration > 0.0 ? v.countsPerTrace / w.calibration : 0.0;
        v.traceDirection = w.direction;
    }
    return v;
}

std::uint8_t headerTriggerCode(std::uint8_t configured, int triggerSource)
{
    switch (triggerSource) {
    case TriggerTime:
        // A time trigger keeps a configured code with bit 0x80 set, except 255 (129 stays), and
        // otherwise uses 253. A keyboard trigger is always 255. Any other source turns codes with
        // bit 0x80 set into 0 and keeps the rest (3 stays, 200 becomes 0).
        return (configured & 0x80) && configured != 255 ? configured : std::uint8_t(253);
    case TriggerKeyboard:
        return 255;
    default:
        return (configured & 0x80) ? std::uint8_t(0) : configured;
    }
}
