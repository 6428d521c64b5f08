// bench_pcap_count IFACE SECONDS: the baseline beside delva acquire. A bare
// libpcap loop with the same capture settings as the program's own device,
// counting what arrives for SECONDS and doing nothing else with it. Run it on
// the same interface at the same time as delva acquire: each capture handle
// gets its own copy of every frame, so both see the same traffic. SIGINT or
// SIGTERM ends the count early (run.sh stops it when delva acquire is done).
#include <pcap/pcap.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/resource.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
extern "C" void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: bench_pcap_count IFACE SECONDS\n");
        return 2;
    }
    char* end = nullptr;
    const double seconds = std::strtod(argv[2], &end);
    if (*end != '\0' || !(seconds > 0)) {
        std::fprintf(stderr, "bench_pcap_count: SECONDS must be a number above 0\n");
        return 2;
    }
    char err[PCAP_ERRBUF_SIZE] = {};
    pcap_t* p = pcap_create(argv[1], err);
    if (!p) {
        std::fprintf(stderr, "bench_pcap_count: %s\n", err);
        return 1;
    }
    pcap_set_snaplen(p, 65536);
    pcap_set_promisc(p, 1);
    pcap_set_timeout(p, 2);
    pcap_set_buffer_size(p, 10 * 1024 * 1024);
    if (pcap_activate(p) < 0) {
        std::fprintf(stderr, "bench_pcap_count: %s\n", pcap_geterr(p));
        pcap_close(p);
        return 1;
    }
    // Incoming only, as the program's device: the commands it sends are not
    // part of the stream being measured.
    pcap_setdirection(p, PCAP_D_IN);
    bpf_program prog{};
    if (pcap_compile(p, &prog, "ether proto 0x5555", 1, PCAP_NETMASK_UNKNOWN) != 0 || pcap_setfilter(p, &prog) != 0) {
        std::fprintf(stderr, "bench_pcap_count: filter: %s\n", pcap_geterr(p));
        pcap_close(p);
        return 1;
    }
    pcap_freecode(&prog);
    // Non-blocking with a 2 ms poll: the capture's own time-out only runs once
    // a frame has arrived, and the loop must end on time on an idle line.
    if (pcap_setnonblock(p, 1, err) != 0) {
        std::fprintf(stderr, "bench_pcap_count: %s\n", err);
        pcap_close(p);
        return 1;
    }
    const int fd = pcap_get_selectable_fd(p);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    using Clock = std::chrono::steady_clock;
    const auto stop = Clock::now() + std::chrono::duration<double>(seconds);
    unsigned long long frames = 0, bytes = 0;
    std::uint32_t checked = 0;
    for (;;) {
        pcap_pkthdr* hdr = nullptr;
        const u_char* data = nullptr;
        const int rc = pcap_next_ex(p, &hdr, &data);
        if (rc == 1) {
            ++frames;
            bytes += hdr->len;
            if (!g_stop && (++checked & 1023) != 0)
                continue; // the clock only every 1024 frames while they flow
        } else if (rc == 0) {
            pollfd pfd{fd, POLLIN, 0};
            poll(&pfd, 1, 2);
        } else {
            std::fprintf(stderr, "bench_pcap_count: %s\n", pcap_geterr(p));
            break;
        }
        if (g_stop || Clock::now() >= stop)
            break;
    }
    pcap_stat st{};
    unsigned long long drops = 0;
    if (pcap_stats(p, &st) == 0)
        drops = (unsigned long long)st.ps_drop + st.ps_ifdrop;
    pcap_close(p);

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("frames: %llu\n", frames);
    std::printf("bytes: %llu\n", bytes);
    std::printf("kernel_drops: %llu\n", drops);
    std::printf("cpu_seconds: %.3f\n", cpu);
    return 0;
}
