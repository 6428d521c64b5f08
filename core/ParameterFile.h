#pragma once
// The measurement-parameter image "eeprom.dat": antennas with one parameter set
// each, wheels, the control unit's time base and the three selections. The file
// is a fixed 2944-byte little-endian image with unaligned doubles; the structs
// below hold the fields, and every reserved byte is kept as read so that a
// load/save round trip reproduces the file exactly.

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

inline constexpr std::size_t kParameterFileSize = 2944;
inline constexpr std::size_t kParameterSetSize = 32;
inline constexpr std::size_t kWheelEntrySize = 32;
inline constexpr int kMaxAntennas = 40;
inline constexpr int kMaxWheels = 20;
inline constexpr int kAntennaNameSize = 20;
inline constexpr int kWheelNameSize = 20;

enum TriggerSource : std::uint8_t { TriggerDistance = 0, TriggerTime = 1, TriggerKeyboard = 2 };

struct ParameterSet {
    std::uint16_t samples = 512;
    std::uint16_t stacks = 4;
    std::uint16_t signalPosition = 0;
    std::uint16_t frequencySteps = 10;
    std::uint8_t triggerCode = 0;
    double interval = 0.05;
    std::uint8_t reserved17 = 0;
    double antennaSeparation = 0.2;
    std::array<std::uint8_t, 6> reserved26{};

    void read(const std::uint8_t* p);   // 32 bytes
    void write(std::uint8_t* p) const;  // 32 bytes
    bool operator==(const ParameterSet&) const = default;
};

struct WheelEntry {
    std::array<char, kWheelNameSize> name{};
    double calibration = 0.0;   // counts per metre
    std::int16_t direction = 0; // +1 or -1
    std::array<std::uint8_t, 2> reserved30{};

    std::string nameString() const;
    void setName(const std::string& n); // cut to 19 characters
    void read(const std::uint8_t* p);
    void write(std::uint8_t* p) const;
    bool operator==(const WheelEntry&) const = default;
};

// Where the control unit's time base comes from; the link implements it.
class TimeBaseSource {
public:
    virtual ~TimeBaseSource() = default;
    // The unit's time base in µs per frequency step, or nothing when not connected.
    virtual std::optional<double> queryTimeBase() = 0;
};

// Values derived at every measurement start from the selected set and wheel.
struct TriggerValues {
    std::uint32_t countsPerTrace = 1;
    double actualInterval = 0.0; // seconds (time trigger) or metres
    int traceDirection = 1;
};

class ParameterFile {
public:
    ParameterFile(); // built-in defaults

    double timeBase = 0.001;
    std::uint16_t antennaCount = 5;
    std::uint16_t wheelCount = 3;
    std::array<std::array<char, kAntennaNameSize>, kMaxAntennas> antennaNames{};
    std::array<ParameterSet, kMaxAntennas> parameterSets{};
    std::array<WheelEntry, kMaxWheels> wheels{};
    ParameterSet headerSet{};
    std::uint8_t selectedAntenna = 0;
    std::uint8_t triggerSource = TriggerDistance;
    std::uint8_t selectedWheel = 0;

    // Byte image. fromBytes reads up to kParameterFileSize bytes over the current
    // contents: a short image replaces only its own length.
    std::array<std::uint8_t, kParameterFileSize> toBytes() const;
    void fromBytes(std::span<const std::uint8_t> bytes);

    // Reads the file over the built-in defaults (missing file: defaults stay),
    // takes the time base from the source and validates the selections.
    // Returns false when the file could not be read (defaults are then in force).
    bool load(const std::filesystem::path& file, TimeBaseSource* unit);
    // Writes the 2944 bytes; false on any write failure.
    bool save(const std::filesystem::path& file) const;

    // Replaces timeBase with the unit's answer when it lies in [1e-11, 0.1], else 0.01.
    void applyTimeBase(std::optional<double> fromUnit);
    void validateSelections();

    std::string antennaName(int i) const;
    void setAntennaName(int i, const std::string& n); // cut to 19 characters

    ParameterSet& selectedSet() { return parameterSets[selectedAntenna % kMaxAntennas]; }
    const ParameterSet& selectedSet() const { return parameterSets[selectedAntenna % kMaxAntennas]; }
    const WheelEntry& selectedWheelEntry() const { return wheels[selectedWheel % kMaxWheels]; }

private:
    // Reserved areas of the file, written back as read.
    std::array<std::uint8_t, kParameterFileSize> m_image{};
};

// Derived values.
double samplingFrequencyMHz(const ParameterSet& s, double timeBase); // 0 when steps × T is 0
double timeWindowNs(const ParameterSet& s, double timeBase);
int stackExponent(std::uint16_t stacks); // halvings that bring stacks to 1
TriggerValues triggerValues(const ParameterSet& s, const WheelEntry& w, int triggerSource);

// The trigger code a profile header is written with: the header set's code
// when it names the kind of trigger the profile runs on, otherwise the plain
// code of that kind (0 wheel, 253 time: no distance flag, 255 keyboard). A
// time-triggered profile must not be read back as distance-triggered with
// seconds taken for metres.
std::uint8_t headerTriggerCode(std::uint8_t configured, int triggerSource);

inline constexpr double kFootInMetres = 0.3048;
