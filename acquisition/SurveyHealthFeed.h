#pragma once
// Feeds a SurveyHealth from a measurement: every channel's traces as the
// storing pass takes them, the loss counters, the speed and workload, the
// free disk space and (when a provider is set) the GPS fix. A new profile
// starts the health over; after the stop it keeps the last profile's state.
// Runs on the thread of the storing pass (the user-interface thread).

#include "SurveyHealth.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class CDELVA_Doc;
class CProfile;
class CTrace;
class SettingsStore;

class SurveyHealthFeed {
public:
    using Clock = std::chrono::steady_clock;

    // Reads its thresholds from `store` ([qc]) at every new profile.
    SurveyHealthFeed(CDELVA_Doc& doc, const SettingsStore& store);
    ~SurveyHealthFeed();
    SurveyHealthFeed(const SurveyHealthFeed&) = delete;
    SurveyHealthFeed& operator=(const SurveyHealthFeed&) = delete;

    // The receiver's state; without it the GPS is not attached.
    void setGpsSource(std::function<HealthGps()> f) { m_gps = std::move(f); }
    // Counters, speed, disk and time-bound alarms; call a few times a second.
    void tick();

    const SurveyHealth& health() const { return m_health; }
    SurveyHealth& health() { return m_health; }
    // The profile followed, empty before the first start.
    const std::string& profile() const { return m_profile; }
    // The alarm log of the profile the document measures or measured last;
    // empty when this feed did not follow it.
    std::vector<QcAlarm> alarmLog() const;

private:
    void onTraces(int channel, const CTrace* traces, int count, int storedBefore);
    // Starts over when the document measures a profile not followed yet.
    void follow(double now);
    double seconds(Clock::time_point t) const;

    CDELVA_Doc& m_doc;
    const SettingsStore& m_store;
    SurveyHealth m_health;
    std::function<HealthGps()> m_gps;
    std::string m_profile;
    const CProfile* m_first = nullptr; // channel 0 of the profile followed
    bool m_wasMeasuring = false;
    std::string m_folder;
    Clock::time_point m_epoch = Clock::now();
    double m_lastDisk = -1e9;
};
