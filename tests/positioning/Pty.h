#pragma once
// A pseudo-terminal pair for tests: the code under test opens the slave path
// like a serial device; the test plays the instrument on the master side.
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace delva::test {

class Pty {
public:
    Pty()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0) {
            char name[128];
            if (ptsname_r(m_master, name, sizeof name) == 0)
                m_slave = name;
            // Raw on the master side too: no echo of what the device reads.
            termios t{};
            if (tcgetattr(m_master, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(m_master, TCSANOW, &t);
            }
        }
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return m_master >= 0 && !m_slave.empty(); }
    const std::string& slave() const { return m_slave; }
    int master() const { return m_master; }
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    bool send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (w > 0)
                done += std::size_t(w);
            else if (w < 0 && errno != EINTR && errno != EAGAIN)
                return false;
            else {
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 100);
            }
        }
        return true;
    }
    // Reads what the device side wrote until `want` bytes came or timeoutMs passed.
    std::string receive(std::size_t want, int timeoutMs = 3000)
    {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < want && std::chrono::steady_clock::now() < end) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t r = ::read(m_master, buf, sizeof buf);
                if (r > 0)
                    out.append(buf, std::size_t(r));
            }
        }
        return out;
    }

private:
    int m_master = -1;
    std::string m_slave;
};

} // namespace delva::test
