#pragma once
// The channel order table: for every output channel number (the nnn of the data
// files PROFILE_Annn) the transmitter/receiver pair it carries, the firing table
// that fires it, its X/Y position in the array and whether it goes into the
// combined export. Validation turns it into the channel slot map sent to the
// control unit with the sequences, and into the channel names of the tree.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr int kOrderRows = 256;
inline constexpr int kMaxChannelNames = 72;
inline constexpr int kConfigTextMax = 19; // characters, without the terminator
inline constexpr int kChannelNameMax = 9;

struct ChannelOrderRow {
    std::uint16_t tableNumber = 0;
    std::string configText; // at most kConfigTextMax characters, T<t>R<r>
    float xShift = 0.0f;
    float yShift = 0.0f;
    std::int32_t processing = 0; // 1 = included in the combined export

    bool operator==(const ChannelOrderRow&) const = default;
};

// One control-unit slot: a receiver of a non-empty entry of table 1 or 2, in the
// order the unit numbers them (table 1 entry by entry, receiver by receiver, then
// table 2). Built from the firing tables by the caller.
struct SlotPair {
    int table = 1;
    int transmitter = 0;
    int receiver = 0;
};

// Validation results.
enum OrderError {
    OrderOk = 0,
    OrderBadTable = 1,
    OrderEmptyText = 2,
    OrderBadChar = 3,
    OrderTNotFirst = 4,
    OrderFirstNotT = 5,
    OrderRepeatedR = 6,
    OrderNoDigitsAfterT = 7,
    OrderTooManyDigits = 8,
    OrderNoR = 9,
    OrderBadNumber = 10,
    OrderRepeatedChannel = 50,
    OrderUnknownChannel = 51,
};

// The operator's message for a validation error at 0-based row `row`.
std::string OrderErrorMessage(int error, int row);

// "Channel Order Error!\nGo to Channel Order Dialog to fix the problem."
extern const char* const kOrderStartError;

class ChannelOrderTable {
public:
    ChannelOrderTable();

    std::array<ChannelOrderRow, kOrderRows> rows;

    // Number of channels of the firing tables; rows from here on are kept clear.
    int channelCount() const { return m_channelCount; }
    void setChannelCount(int n); // clamps to 0..256 and clears the rows beyond

    // Reads a .cfb; false (table unchanged) when the file cannot be opened.
    bool LoadOrder(const std::filesystem::path& path);
    // Writes one line per row below the channel count; false when it cannot be written.
    bool SaveOrder(const std::filesystem::path& path) const;

    // Checks rows 0..slots.size()-1 against the slots of the firing tables; the
    // channel count becomes slots.size(). 0 when valid; otherwise the error code,
    // errorRow() names the row and the slot map is the identity again.
    int ValidateOrder(const std::vector<SlotPair>& slots);
    int errorRow() const { return m_errorRow; }

    // Slot → output channel. Identity at start and after a failed validation.
    const std::vector<int>& slotMap() const { return m_slotMap; }
    void resetSlotMap();

    // Fills the channel name table ("T3 - R12") for the first `channels` rows.
    void BuildChannelNames(int channels);
    const std::vector<std::string>& channelNames() const { return m_names; }
    std::string channelName(int i) const;
    // Replaces one name (a stored profile brings its own names).
    void setChannelName(int i, const std::string& name);

    // Smallest and largest X shift of the processed rows (1000 / -1000 when none).
    void updateOffsetExtent();
    float offsetMin() const { return m_offsetMin; }
    float offsetMax() const { return m_offsetMax; }

    void clearRowsFromChannelCount();

private:
    int m_channelCount = 0;
    int m_errorRow = 0;
    std::vector<int> m_slotMap;
    std::vector<std::string> m_names;
    float m_offsetMin = 1000.0f;
    float m_offsetMax = -1000.0f;
};

// Channel name from a configuration text: "T12R3" → "T12 - R3"; no "R" → "Error".
std::string MakeChannelName(const std::string& configText);
