/*
 * Opens a live libpcap capture on an Ethernet interface and presents it as a FrameDevice. open()
 * configures and activates the handle, makes it non-blocking and filters it to one EtherType.
 * receive() reads with its own poll-based wait, and kernelDrops() adds up libpcap's drop counters;
 * both use the handle under m_handleMutex. The adapter provider lists non-loopback interfaces that
 * have a 6-byte Ethernet address from getifaddrs, and opens them through PcapDevice.
 */
#include "PcapDevice.h"

#include <pcap/pcap.h>

#include <cstring>
#include <ifaddrs.h>
#include <poll.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

std::unique_ptr<PcapDevice> PcapDevice::open(const std::string& name, const MacAddress& address, std::string& error,
                                             int timeoutMs, int bufferBytes)
{
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_create(name.c_str(), err);
    if (!p) {
        error = err;
        return nullptr;
    }
    // These settings only take effect when made before pcap_activate.
    pcap_set_snaplen(p, 65536);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, timeoutMs);
    pcap_set_buffer_size(p, bufferBytes);
    // A negative result is an error. A positive warning is accepted and the handle is used.
    const int rc = pcap_activate(p);
    if (rc < 0) {
        error = pcap_geterr(p);
        if (error.empty())
            error = pcap_statustostr(rc);
        if (rc == PCAP_ERROR_PERM_DENIED)
            error += "\nCapturing needs root or the capabilities cap_net_raw and cap_net_admin on the program.";
        pcap_close(p);
        return nullptr;
    }
    // Only DLT_EN10MB links are accepted, since frames are handled as Ethernet frames with 6-byte
    // addresses.
    if (pcap_datalink(p) != DLT_EN10MB) {
        error = "not an Ethernet interface";
        pcap_close(p);
        return nullptr;
    }
    // Non-blocking with our own poll: on Linux the capture's read time-out
    // only runs once a packet has arrived, so an idle line would block the
    // receive loop (and a reopen or shutdown waiting for it) for good.
    if (pcap_setnonblock(p, 1, err) != 0 || pcap_get_selectable_fd(p) < 0) {
        // err may be empty when only the selectable descriptor is missing, hence the fixed text.
        error = err[0] ? err : "cannot wait on the capture";
        pcap_close(p);
        return nullptr;
    }
    // Our own frames and foreign traffic never reach the receive loop; the
    // loop checks destination and EtherType anyway.
    pcap_setdirection(p, PCAP_D_IN);
    bpf_program prog{};
    // A filter that does not compile is not an error; the capture then stays unfiltered.
    if (pcap_compile(p, &prog, "ether proto 0x5555", 1, PCAP_NETMASK_UNKNOWN) == 0) {
        pcap_setfilter(p, &prog);
        pcap_freecode(&prog);
    }
    auto dev = std::unique_ptr<PcapDevice>(new PcapDevice(p, address));
    dev->m_timeoutMs = timeoutMs;
    // The descriptor is kept for the poll in receive.
    dev->m_fd = pcap_get_selectable_fd(p);
    return dev;
}

PcapDevice::~PcapDevice()
{
    if (m_pcap)
        pcap_close(m_pcap);
}

bool PcapDevice::send(const std::uint8_t* frame, std::size_t length)
{
    return pcap_sendpacket(m_pcap, frame, int(length)) == 0;
}

int PcapDevice::receive(const std::uint8_t*& frame, std::size_t& length)
{
    pcap_pkthdr* hdr = nullptr;
    const u_char* data = nullptr;
    int rc;
    {
        std::lock_guard lock(m_handleMutex);
        // The first read does not block; rc 0 means nothing was buffered.
        rc = pcap_next_ex(m_pcap, &hdr, &data);
    }
    if (rc == 0) {
        // The poll runs outside m_handleMutex, so kernelDrops is not blocked during the wait. On
        // an idle line receive returns 0 after one m_timeoutMs, and the loop calls again.
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, m_timeoutMs) <= 0)
            return 0;
        std::lock_guard lock(m_handleMutex);
        rc = pcap_next_ex(m_pcap, &hdr, &data);
    }
    if (rc == 1) {
        frame = data;
        // caplen is the number of bytes actually captured, at most the 65536-byte snapshot length.
        // frame points into libpcap's buffer for this handle.
        length = hdr->caplen;
        return 1;
    }
    // A second read that is still empty gives 0; any negative libpcap result becomes -1.
    return rc == 0 ? 0 : -1;
}

std::uint64_t PcapDevice::kernelDrops() const
{
    std::lock_guard lock(m_handleMutex);
    pcap_stat st{};
    if (pcap_stats(m_pcap, &st) == 0) {
        // Unsigned differences: right across a wrap of the 32-bit counters.
        const std::uint32_t drop = st.ps_drop - m_lastDrop;
        const std::uint32_t ifDrop = st.ps_ifdrop - m_lastIfDrop;
        m_drops += std::uint64_t(drop) + ifDrop;
        m_lastDrop = st.ps_drop;
        m_lastIfDrop = st.ps_ifdrop;
    }
    return m_drops;
}

bool interfaceHardwareAddress(const std::string& name, MacAddress& out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Only AF_PACKET entries carry the link-layer address; entries of other families under the
        // same name are skipped.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || name != a->ifa_name)
            continue;
        auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        // The first entry with an Ethernet hardware type and a 6-byte address is used.
        if (ll->sll_halen == 6 && ll->sll_hatype == ARPHRD_ETHER) {
            std::memcpy(out.data(), ll->sll_addr, 6);
            found = true;
            break;
        }
    }
    freeifaddrs(list);
    return found;
}

AdapterListing PcapAdapterProvider::listAdapters()
{
    AdapterListing result;
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* devs = nullptr;
    if (pcap_findalldevs(&devs, err) != 0) {
        result.failed = true;
        result.error = err;
        return result;
    }
    for (pcap_if_t* d = devs; d; d = d->next) {
        // Loopback interfaces and interfaces without an Ethernet hardware address never appear in
        // the list.
        if (d->flags & PCAP_IF_LOOPBACK)
            continue;
        AdapterInfo info;
        info.name = d->name;
        if (!interfaceHardwareAddress(info.name, info.address))
            continue;
        // A missing or empty description is replaced by kNoDescription.
        info.description = (d->description && *d->description) ? d->description : kNoDescription;
        result.adapters.push_back(std::move(info));
    }
    pcap_freealldevs(devs);
    return result;
}

std::unique_ptr<FrameDevice> PcapAdapterProvider::open(const AdapterInfo& adapter, std::string& error)
{
    // Uses PcapDevice::open's default timeout and buffer size.
    return PcapDevice::open(adapter.name, adapter.address, error);
}
