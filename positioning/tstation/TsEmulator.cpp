/*
 * Emulates a total station on a pseudo-terminal for the drivers to read. start opens the master
 * side and runs run() on a thread. The thread passes any bytes the program writes to handleInput,
 * and at each period writes one reply from reply() for the chosen model and fault. Coordinates
 * move linearly with time from x0, y0 at vx, vy. A Topcon set to need a start stays quiet until
 * the start command arrives. m_fault is read afresh at each reply.
 */
#include "TsEmulator.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::string fmt(const char* f, double a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

std::string nmeaChecksum(const std::string& body)
{
    // The NMEA checksum: XOR of every byte of the body between '$' and '*', as two uppercase hex
    // digits.
    unsigned char c = 0;
    for (char ch : body)
        c ^= static_cast<unsigned char>(ch);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", c);
    return buf;
}

bool writeAll(int fd, const std::string& s)
{
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The master is non-blocking, so a full buffer waits up to 100 ms for room and
            // retries.
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}
} // namespace

TsEmulator::TsEmulator(const Options& o) : m_opt(o), m_fault(o.fault) {}

TsEmulator::~TsEmulator() { stop(); }

bool TsEmulator::parseModel(const std::string& s, Model& m)
{
    // Three names select the Geodimeter; an unknown name returns false and leaves m untouched.
    if (s == "geodimeter" || s == "trimble" || s == "gdm600")
        m = Model::Geodimeter;
    else if (s == "leica")
        m = Model::Leica;
    else if (s == "topcon")
        m = Model::Topcon;
    else
        return false;
    return true;
}

bool TsEmulator::parseFault(const std::string& s, Fault& f)
{
    static const std::pair<const char*, Fault> kNames[] = {
        {"none", Fault::None},         {"silent", Fault::Silent},   {"bad-reply", Fault::BadReply},
        {"zero", Fault::ZeroCoords},   {"e200", Fault::E200},       {"no-star", Fault::NoStar},
        {"too-long", Fault::TooLong},  {"garbage", Fault::Garbage}, {"truncated", Fault::Truncated},
    };
    for (const auto& [n, v] : kNames)
        if (s == n) {
            f = v;
            return true;
        }
    return false;
}

std::string TsEmulator::reply(Model m, Fault f, double x, double y, double z, double t)
{
    // Zero coordinates make every parser reject the reply; a Leica bad reply is produced the same
    // way.
    if (f == Fault::ZeroCoords || (f == Fault::BadReply && m == Model::Leica))
        x = y = z = 0;
    std::string out;
    switch (m) {
    case Model::Geodimeter:
        // A bad Geodimeter reply labels Y as 39=, so the parser's label check fails.
        out = "0\r\n37=" + fmt("%.3f", x) + "\r\n" + (f == Fault::BadReply ? "39=" : "38=") + fmt("%.3f", y) +
              "\r\n39=" + fmt("%.3f", z) + "\r\n>";
        break;
    case Model::Leica: {
        const double tod = std::fmod(t, 86400.0);
        const int h = int(tod / 3600), mi = int(std::fmod(tod, 3600) / 60);
        const double s = std::fmod(tod, 60);
        char tm[32];
        // Time of day as hhmmss.ss: 45296.5 s gives 123456.50.
        std::snprintf(tm, sizeof tm, "%02d%02d%05.2f", h, mi, s);
        const std::string body = std::string("GPGGA,") + tm + "," + fmt("%.3f", x) + ",N," + fmt("%.3f", y) +
                                 ",E,4,12,0.8," + fmt("%.3f", z) + ",M,0.0,M,,";
        out = "$" + body + (f == Fault::NoStar ? "" : "*" + nmeaChecksum(body)) + "\r\n";
        break;
    }
    case Model::Topcon:
        if (f == Fault::E200)
            return "E200\r\n";
        if (f == Fault::TooLong)
            return std::string(400, 'U');
        // The bad Topcon reply holds no comma, so the parser cannot find its seven.
        if (f == Fault::BadReply)
            out = "Ei 000123 no measurement available in this reply at all padded out;" + fmt("%.4f", x) + "\r\n";
        else
            out = "Ei 0012,+00001.000,090.00000,045.00000,00000,00,00," + fmt("%.4f", x) + "," + fmt("%.4f", y) +
                  "," + fmt("%.4f", z) + "\r\n";
        break;
    }
    if (f == Fault::Garbage)
        out = "\x07#~" + out;
    // Halving cuts off the end of every model's reply, so no driver sees a complete one.
    if (f == Fault::Truncated)
        out.resize(out.size() / 2);
    return out;
}

bool TsEmulator::start(std::string& error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ::ptsname(m_master);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    m_path = name;
    // Holding the slave open keeps the master readable while the program
    // closes and reopens the port; raw mode so nothing is echoed back.
    m_slaveHold = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveHold >= 0) {
        termios t{};
        if (tcgetattr(m_slaveHold, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_slaveHold, TCSANOW, &t);
        }
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void TsEmulator::stop()
{
    // The thread is joined before the descriptors it polls are closed; setting both to -1 makes a
    // second stop, as from the destructor, close nothing.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    if (m_master >= 0)
        ::close(m_master);
    m_slaveHold = m_master = -1;
}

std::string TsEmulator::received() const
{
    std::lock_guard lock(m_inLock);
    return m_allReceived;
}

void TsEmulator::handleInput(const std::string& bytes)
{
    std::lock_guard lock(m_inLock);
    m_allReceived += bytes;
    // Keeps only the latest 65536 received bytes.
    if (m_allReceived.size() > 65536)
        m_allReceived.erase(0, m_allReceived.size() - 65536);
    m_in += bytes;
    // Topcon commands end with CR: the start sequence ends with "Ei", the quit is "*Q".
    std::size_t cr;
    while ((cr = m_in.find('\r')) != std::string::npos) {
        std::string cmd = m_in.substr(0, cr);
        m_in.erase(0, cr + 1);
        // Drops the LF left from a command that ended in CR LF, so the next command compares
        // exactly.
        while (!cmd.empty() && (cmd.front() == '\n'))
            cmd.erase(0, 1);
        if (cmd == "Ei") {
            m_topconStarted = true;
            ++m_topconStarts;
        } else if (cmd == "*Q") {
            m_topconStarted = false;
            ++m_topconQuits;
        }
    }
    // Pending text with no CR is dropped once past 4096 bytes.
    if (m_in.size() > 4096)
        m_in.clear();
}

void TsEmulator::run()
{
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    // A rate of 0 or less falls back to 1 Hz; 5 Hz gives a 0.2 s period.
    const auto period = std::chrono::duration<double>(1.0 / (m_opt.rateHz > 0 ? m_opt.rateHz : 1.0));
    auto next = t0;
    char buf[256];
    while (m_running.load()) {
        pollfd p{m_master, POLLIN, 0};
        // The poll below waits for input at most 50 ms and never past the next reply time.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        ::poll(&p, 1, int(std::max<long long>(0, std::min<long long>(wait, 50))));
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                handleInput(std::string(buf, std::size_t(n)));
        }
        const auto now = Clock::now();
        if (now < next)
            continue;
        // Paced by the monotonic clock: a late tick does not shift the rest.
        next += std::chrono::duration_cast<Clock::duration>(period);
        // After a stall past a whole period, the schedule restarts from now instead of sending a
        // burst of catch-up replies.
        if (next < now)
            next = now + std::chrono::duration_cast<Clock::duration>(period);
        const Fault f = m_fault.load();
        if (f == Fault::Silent)
            continue;
        const bool topcon = m_opt.model == Model::Topcon;
        // A Topcon needing a start stays quiet until handleInput sees "Ei", except that an E200
        // fault answers anyway.
        if (topcon && m_opt.topconNeedsStart && !m_topconStarted.load() && f != Fault::E200)
            continue;
        const double s = std::chrono::duration<double>(now - t0).count();
        const std::time_t wall = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&wall, &tm);
        // The Leica time is the UTC time of day from the wall clock, while motion uses seconds
        // since the thread started.
        const double tod = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
        writeAll(m_master, reply(m_opt.model, f, m_opt.x0 + m_opt.vx * s, m_opt.y0 + m_opt.vy * s, m_opt.z0, tod));
    }
}
