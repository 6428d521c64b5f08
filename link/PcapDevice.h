#pragma once
// A live libpcap capture on one interface: snapshot 65536, promiscuous, 2 ms
// read time-out, 64 MB kernel buffer, only incoming frames of the unit's
// EtherType. 32 channels at 1200 traces a second bring about 42 MB/s: 10 MB
// covered only a quarter second in which the receive thread did not run.

#include "AdapterProvider.h"
#include "FrameDevice.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

typedef struct pcap pcap_t;

class PcapDevice final : public FrameDevice {
public:
    // Nothing when the interface cannot be opened; the reason goes to error.
    static std::unique_ptr<PcapDevice> open(const std::string& interfaceName, const MacAddress& address,
                                            std::string& error, int timeoutMs = 2,
                                            int bufferBytes = kBufferBytes);
    static constexpr int kBufferBytes = 64 << 20;
    ~PcapDevice() override;

    bool send(const std::uint8_t* frame, std::size_t length) override;
    int receive(const std::uint8_t*& frame, std::size_t& length) override;
    MacAddress hardwareAddress() const override { return m_address; }
    // Kernel and interface drops (pcap_stats: ps_drop + ps_ifdrop).
    std::uint64_t kernelDrops() const override;
    pcap_t* handle() const { return m_pcap; }

private:
    PcapDevice(pcap_t* p, const MacAddress& a) : m_pcap(p), m_address(a) {}
    pcap_t* m_pcap;
    MacAddress m_address;
    int m_fd = -1;
    int m_timeoutMs = 2;
    // pcap_stats updates the handle's own counters, so it and the reads of
    // the receive loop take turns; the wait for frames runs outside.
    mutable std::mutex m_handleMutex;
    // libpcap's counters are 32-bit; widened here so a long run never wraps.
    mutable std::uint32_t m_lastDrop = 0, m_lastIfDrop = 0;
    mutable std::uint64_t m_drops = 0;
};

// Ethernet adapters of this machine that libpcap can open, in the order the
// system reports them; loopback and interfaces without a 6-byte hardware
// address are left out.
class PcapAdapterProvider final : public AdapterProvider {
public:
    AdapterListing listAdapters() override;
    std::unique_ptr<FrameDevice> open(const AdapterInfo& adapter, std::string& error) override;
};

// Hardware address of a named interface; false when it has none.
bool interfaceHardwareAddress(const std::string& name, MacAddress& out);
