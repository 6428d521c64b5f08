#include "CSerialCommHelper.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

int SetArbitraryBaud(int fd, int baud); // SerialBaud.cpp

namespace {

speed_t standardSpeed(int baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return 0;
    }
}

// The design's text with the error number, then what the system calls it.
std::string reason(const char* text, int err, const std::string& port)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, text, err);
    return std::string(buf) + " (" + port + ": " + std::strerror(err) + ")";
}

} // namespace

void CSerialBuffer::append(const char* data, std::size_t n)
{
    std::lock_guard lock(m_lock);
    m_bytes.append(data, n);
    // Nobody takes the bytes (a stalled user): keep the newest megabyte.
    constexpr std::size_t kLimit = 1u << 20;
    if (m_bytes.size() > kLimit)
        m_bytes.erase(0, m_bytes.size() - kLimit);
}

void CSerialBuffer::takeAll(std::string& out)
{
    std::lock_guard lock(m_lock);
    out.append(m_bytes);
    m_bytes.clear();
}

void CSerialBuffer::clear()
{
    std::lock_guard lock(m_lock);
    m_bytes.clear();
}

std::size_t CSerialBuffer::size() const
{
    std::lock_guard lock(m_lock);
    return m_bytes.size();
}

CSerialCommHelper::CSerialCommHelper() = default;

CSerialCommHelper::~CSerialCommHelper() { UnInit(); }

std::string CSerialCommHelper::lastError() const
{
    std::lock_guard lock(m_errorLock);
    return m_lastError;
}

void CSerialCommHelper::fail(const std::string& text, bool report)
{
    {
        std::lock_guard lock(m_errorLock);
        m_lastError = text;
    }
    if (m_onError && report)
        m_onError(text);
}

int CSerialCommHelper::Init(const std::string& portName, int baudRate, int parity, int stopBits, int dataBits,
                            bool report)
{
    if (m_state.load() != NotInitialised)
        UnInit();
    m_lost = false;
    {
        std::lock_guard lock(m_eventLock);
        m_dataEvent = false;
    }
    m_buffer.clear();

    // Exclusive, non-blocking, and never our controlling terminal.
    const int fd = ::open(portName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fail(reason("CSerialCommHelper : Failed to open COM Port Reason: %d", errno, portName), report);
        return E_FAIL;
    }
    const auto closeWith = [fd, this, &portName, report](const char* text, int err) {
        ::close(fd);
        fail(reason(text, err, portName), report);
        return E_FAIL;
    };
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return closeWith("CSerialCommHelper : Failed to Get Comm State Reason: %d", errno);
    // Only a tty is a port: a plain file passes open but not tcgetattr.
    ::ioctl(fd, TIOCEXCL);

    // Raw bytes both ways; no echo, no line editing, no flow control.
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    switch (dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default: return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", EINVAL);
    }
    switch (parity) {
    case ParityNone: break;
    case ParityOdd: t.c_cflag |= PARENB | PARODD; break;
    case ParityEven: t.c_cflag |= PARENB; break;
    case ParityMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case ParitySpace: t.c_cflag |= PARENB | CMSPAR; break;
    default: return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", EINVAL);
    }
    // Linux has no 1.5 stop bits; the UART sends 1.5 for two at 5 data bits,
    // and two is the safe reading for a receiver that asks for 1.5.
    if (stopBits == OneAndHalfStopBits || stopBits == TwoStopBits)
        t.c_cflag |= CSTOPB;
    else if (stopBits != OneStopBit)
        return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", EINVAL);
    const speed_t sp = standardSpeed(baudRate);
    if (sp != 0) {
        cfsetispeed(&t, sp);
        cfsetospeed(&t, sp);
    } else if (baudRate <= 0) {
        return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", EINVAL);
    }
    // A read returns at once with whatever is there.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", errno);
    if (sp == 0 && SetArbitraryBaud(fd, baudRate) != 0)
        return closeWith("CSerialCommHelper : Failed to Set Comm State Reason: %d", errno);
    // DTR on; a pseudo-terminal has no modem lines, which is fine.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    // Reads must never block the reader thread.
    const int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0)
        return closeWith("CSerialCommHelper :  Error setting time-outs. %d", errno);

    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return closeWith("CSerialCommHelper : Failed to open COM Port Reason: %d", errno);
    // What waited in the driver before we opened is stale.
    tcflush(fd, TCIFLUSH);
    m_fd = fd;
    m_path = portName;
    m_state = Initialised;
    m_reader = std::thread([this] { readerLoop(); });
    return S_OK;
}

void CSerialCommHelper::readerLoop()
{
    char chunk[4096];
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
    for (;;) {
        // Once the device is gone only the stop event is waited for: a hung-up
        // descriptor would report readiness forever.
        // Until the first Start the bytes stay in the driver, so nothing
        // that arrives between Init and Start is lost.
        const bool waitOnly = m_lost.load() || m_state.load() == Initialised;
        const nfds_t n = waitOnly ? 1 : 2;
        pollfd* set = waitOnly ? &fds[1] : fds;
        fds[0].revents = fds[1].revents = 0;
        const int r = ::poll(set, n, m_lost.load() ? -1 : waitOnly ? 10 : -1);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (n == 1)
            continue;
        const short ev = fds[0].revents;
        if (ev == 0)
            continue;
        std::size_t counted = 0;
        bool gone = (ev & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        for (;;) {
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got > 0) {
                if (m_state.load() == Started) {
                    m_buffer.append(chunk, std::size_t(got));
                    counted += std::size_t(got);
                }
                continue;
            }
            // A terminal with VMIN = VTIME = 0 reads 0 when it is drained: only
            // poll's hang-up flags or a read error say the device went away.
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                gone = true; // EIO of a hung-up terminal, a removed device
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        if (m_state.load() != Started)
            m_buffer.clear();
        if (counted > 0)
            signalData();
        if (gone) {
            m_lost = true;
            // Kept for the users to read: the GPS receiver tells the window
            // itself and opens the port again when the device returns.
            fail("CSerialCommHelper : the port " + m_path + " went away", false);
        }
    }
}

void CSerialCommHelper::signalData()
{
    {
        std::lock_guard lock(m_eventLock);
        m_dataEvent = true;
    }
    m_eventCv.notify_all();
}

bool CSerialCommHelper::WaitForData(int timeoutMs)
{
    std::unique_lock lock(m_eventLock);
    const bool got = m_eventCv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                        [this] { return m_dataEvent; });
    m_dataEvent = false;
    return got;
}

void CSerialCommHelper::Start() { m_state = Started; }

void CSerialCommHelper::Stop() { m_state = Stopped; }

void CSerialCommHelper::UnInit()
{
    if (m_state.load() == NotInitialised && m_fd < 0)
        return;
    if (m_reader.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t w = ::write(m_stopFd, &one, sizeof one);
        m_reader.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_fd = m_stopFd = -1;
    m_buffer.clear();
    m_state = NotInitialised;
}

int CSerialCommHelper::ReadAvailable(std::string& out)
{
    if (m_state.load() != Started)
        return E_FAIL;
    {
        std::lock_guard lock(m_eventLock);
        m_dataEvent = false;
    }
    m_buffer.takeAll(out);
    return S_OK;
}

int CSerialCommHelper::Write(const char* data, std::size_t count)
{
    if (m_state.load() != Started || m_fd < 0 || m_lost.load())
        return E_FAIL;
    std::size_t done = 0;
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (done < count) {
        const ssize_t w = ::write(m_fd, data + done, count - done);
        if (w > 0) {
            done += std::size_t(w);
            deadline = Clock::now() + std::chrono::seconds(2); // progress: the port is alive
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return E_FAIL;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return E_FAIL;
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(left));
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return E_FAIL;
    }
    return S_OK;
}
