#pragma once
// Field rules of the "Special Parameters" dialog: changes to the protected
// values are undone unless the password field holds the service password;
// the repetition rate and the combined-file flag stay free.

#include <cstdint>
#include <string>

class SettingsStore;

// The service password is a setting of the installation; this is the value
// delivered when the setting is absent. The program never writes it.
inline constexpr const char* kServicePasswordKey = "service_password";
inline constexpr const char* kDefaultServicePassword = "k5t9";
inline constexpr const char* kChannelsNotSaved =
    "The channel configuration cannot be saved to channels.cfa. It is used until the program ends.";
std::string servicePassword(const SettingsStore& store);

// What "Apply" and "OK" act on; the application implements it.
class ServiceParamsTarget {
public:
    virtual ~ServiceParamsTarget() = default;
    virtual bool isConnected() const = 0;
    virtual void setTestSwitch(bool on) = 0;             // frequency steps sent as 0
    virtual void sendSignalPosition(std::uint32_t v) = 0; // command 3 only
    virtual void setRepRate(std::uint32_t code) = 0;
    // Number of sequences into the channel configuration, both tables
    // validated and "channels.cfa" saved. False when the save failed.
    virtual bool setSequences(int n) = 0;
    virtual void uploadChannels() = 0;  // channel upload
    virtual void sendRepRate() = 0;     // command 29
    virtual void setCombinedFile(bool on) = 0;
    // "OK" only: "sequences", "reprate" and "comb_file" into the settings.
    virtual void storeSettings() = 0;
};

class ServiceParamsLogic {
public:
    enum class Rate { None, OneMHz, TwoMHz };
    static constexpr std::uint32_t kRate1MHz = 192;
    static constexpr std::uint32_t kRate2MHz = 208;

    explicit ServiceParamsLogic(std::string password) : m_password(std::move(password)) {}

    void open(bool testSwitch, bool combinedFile, std::uint32_t repRate, int sequences);

    void setPasswordField(const std::string& text) { m_field = text; }
    bool passwordOk() const { return !m_password.empty() && m_field == m_password; }

    // Each returns the value the field shows afterwards.
    bool changeTestSwitch(bool on);
    long changeSignalPosition(long value); // 0..65535; anything else is refused
    int changeSequences(int n);
    void chooseRate(Rate r);
    bool clickCombinedFile() { return m_combFile = true; }

    // Both return what the operator must be told (empty when all went well):
    // a failed save of "channels.cfa" is reported, the values stay in effect.
    std::string apply(ServiceParamsTarget& t);
    std::string ok(ServiceParamsTarget& t);

    bool testSwitch() const { return m_testSwitch; }
    long signalPosition() const { return m_signalPosition; }
    int sequences() const { return m_sequences; }
    Rate rate() const { return m_rate; }
    bool combinedFile() const { return m_combFile; }

private:
    std::string m_password;
    std::string m_field;
    bool m_testSwitch = false;
    long m_signalPosition = 65535;
    int m_sequences = 11;
    Rate m_rate = Rate::None;
    bool m_combFile = true;
};
