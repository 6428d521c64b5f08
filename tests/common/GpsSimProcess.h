#pragma once
// The GPS emulator (delva-gps-sim) running beside a test on a pseudo-terminal
// of its own: the terminal's path is the first line it prints. It is ended
// when the object goes, or earlier by stop() (the receiver goes silent).

#include "ProcessSupport.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace delva::test {

class GpsSimProcess {
public:
    // Arguments as a shell would read them (quotes, "< FILE" for --control).
    explicit GpsSimProcess(const std::string& shellArgs)
    {
        start([&] {
            const std::string cmd = "exec " + (binDir() / "delva-gps-sim").string() + " " + shellArgs;
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        });
    }
    explicit GpsSimProcess(const std::vector<std::string>& args)
    {
        start([&] { execProgram("delva-gps-sim", args); });
    }
    GpsSimProcess(const GpsSimProcess&) = delete;
    GpsSimProcess& operator=(const GpsSimProcess&) = delete;
    ~GpsSimProcess()
    {
        stop();
        if (m_out)
            std::fclose(m_out);
    }

    // The pseudo-terminal to read; empty when the emulator did not start.
    const std::string& path() const { return m_path; }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int st = 0;
            ::waitpid(m_pid, &st, 0);
            m_pid = -1;
        }
    }

private:
    template <class Exec>
    void start(Exec exec)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            exec();
            std::_Exit(127);
        }
        ::close(fds[1]);
        if (m_pid < 0) {
            ::close(fds[0]);
            return;
        }
        m_out = ::fdopen(fds[0], "r");
        char buf[256];
        if (m_out && std::fgets(buf, sizeof buf, m_out)) {
            m_path = buf;
            while (!m_path.empty() && m_path.back() == '\n')
                m_path.pop_back();
        }
    }

    pid_t m_pid = -1;
    std::FILE* m_out = nullptr;
    std::string m_path;
};

} // namespace delva::test
