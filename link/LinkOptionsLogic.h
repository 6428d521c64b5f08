#pragma once
// "Select Ethernet Interface": the adapter list of the last open attempt with
// the chosen entry, and the packet length correction. Confirming reconnects on
// the chosen adapter.

#include "AdapterProvider.h"

#include <string>
#include <vector>

class KV_Ethernet;
class SettingsStore;
struct AppSettings;

class LinkOptionsLogic {
public:
    static constexpr int kMaxCorrection = 64;

    // Rows as given (no adapter names known).
    void open(std::vector<std::string> rows, int ifaceIndex, int ethCorrection);
    // Rows built from the adapters (name, description, hardware address), so
    // that cards libpcap leaves undescribed can be told apart.
    void open(const std::vector<AdapterInfo>& adapters, int ifaceIndex, int ethCorrection);
    const std::vector<std::string>& adapters() const { return m_adapters; }
    // Row to select; -1 when the list is empty or the index points nowhere.
    int selectedRow() const;
    int ethCorrection() const { return m_correction; }

    // "OK": row -1 (nothing selected) later selects the first adapter. The
    // correction is kept within 0..kMaxCorrection.
    void accept(int row, int correction);
    int ifaceIndex() const { return m_index; }
    // System name of the accepted row; empty when nothing was selected or the
    // rows came without names.
    std::string ifaceName() const;

    // Connects with reopen on the chosen adapter; on success sends the
    // repetition rate (29) and command 23. Returns the connected flag.
    static bool reconnect(KV_Ethernet& link, int ifaceIndex, int ethCorrection);

private:
    std::vector<std::string> m_adapters;
    std::vector<std::string> m_names;
    int m_index = 0;
    int m_correction = 0;
};

// After an open attempt: the adapter the link settled on (the stored index
// limited to the list, or the position of the stored name) goes into the
// settings and is written, only when it differs from what they held. True
// when something was written.
bool StoreAdapterChoice(const KV_Ethernet& link, AppSettings& settings, SettingsStore& store);
