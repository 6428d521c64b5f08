/*
 * Keeps the Special Parameters values while the dialog is open. Changes to the test switch, signal
 * position and sequence count go through only while the password field matches the service
 * password. apply pushes the values to a ServiceParamsTarget, and ok does the same and then stores
 * the settings.
 */
#include "ServiceParamsLogic.h"

#include "SettingsStore.h"

std::string servicePassword(const SettingsStore& store)
{
    return store.getString("settings", kServicePasswordKey, kDefaultServicePassword);
}

void ServiceParamsLogic::open(bool testSwitch, bool combinedFile, std::uint32_t repRate, int sequences)
{
    m_testSwitch = testSwitch;
    m_combFile = combinedFile;
    // Any code other than 192 or 208 maps to None, so no rate is chosen.
    m_rate = repRate == kRate1MHz ? Rate::OneMHz : repRate == kRate2MHz ? Rate::TwoMHz : Rate::None;
    m_sequences = sequences;
    // Each opening starts with the signal position at 65535 and the password field empty.
    m_signalPosition = 65535;
    m_field.clear();
}

bool ServiceParamsLogic::changeTestSwitch(bool on)
{
    if (passwordOk())
        m_testSwitch = on;
    return m_testSwitch;
}

long ServiceParamsLogic::changeSignalPosition(long value)
{
    if (passwordOk() && value >= 0 && value <= 65535)
        m_signalPosition = value;
    return m_signalPosition;
}

int ServiceParamsLogic::changeSequences(int n)
{
    if (passwordOk())
        m_sequences = n;
    return m_sequences;
}

void ServiceParamsLogic::chooseRate(Rate r)
{
    m_rate = r;
    // Without the password, picking a rate also resets the sequences: 10 for 1 MHz, 11 for 2 MHz.
    if (!passwordOk() && r != Rate::None)
        m_sequences = r == Rate::OneMHz ? 10 : 11;
}

std::string ServiceParamsLogic::apply(ServiceParamsTarget& t)
{
    if (passwordOk()) {
        t.setTestSwitch(m_testSwitch);
        // A count outside 5..40 falls back to 11 before anything is sent.
        if (m_sequences < 5 || m_sequences > 40)
            m_sequences = 11;
        if (t.isConnected())
            t.sendSignalPosition(std::uint32_t(m_signalPosition));
    }
    if (m_rate != Rate::None)
        t.setRepRate(m_rate == Rate::OneMHz ? kRate1MHz : kRate2MHz);
    // Sequences are written even without the password, for example the value chooseRate set.
    const bool saved = t.setSequences(m_sequences);
    if (t.isConnected()) {
        t.uploadChannels();
        t.sendRepRate();
    }
    t.setCombinedFile(m_combFile);
    return saved ? std::string() : std::string(kChannelsNotSaved);
}

std::string ServiceParamsLogic::ok(ServiceParamsTarget& t)
{
    std::string report = apply(t);
    t.storeSettings();
    return report;
}
