#pragma once
// "Select Ethernet Interface": the adapter list of the last open attempt with
// the chosen entry, and the packet length correction. Confirming reconnects on
// the chosen adapter.

#include <string>
#include <vector>

class KV_Ethernet;

class LinkOptionsLogic {
public:
    static constexpr int kMaxCorrection = 64;

    void open(std::vector<std::string> adapters, int ifaceIndex, int ethCorrection);
    const std::vector<std::string>& adapters() const { return m_adapters; }
    // Row to select; -1 when the list is empty or the index points nowhere.
    int selectedRow() const;
    int ethCorrection() const { return m_correction; }

    // "OK": row -1 (nothing selected) later selects the first adapter. The
    // correction is kept within 0..kMaxCorrection.
    void accept(int row, int correction);
    int ifaceIndex() const { return m_index; }

    // Connects with reopen on the chosen adapter; on success sends the
    // repetition rate (29) and command 23. Returns the connected flag.
    static bool reconnect(KV_Ethernet& link, int ifaceIndex, int ethCorrection);

private:
    std::vector<std::string> m_adapters;
    int m_index = 0;
    int m_correction = 0;
};
