/*
 * Builds a root-only test fixture out of shell `ip` commands: a network namespace that holds one
 * end of a veth pair, with the other end left in the caller's namespace. The constructor first
 * removes pairs whose owning process has exited. It then names its namespace and links after its
 * own pid, and stops at the first failing step, leaving the reason in m_reason. startSimulator
 * runs kaldor-sim inside the namespace, and control writes lines into a pipe on the simulator's
 * stdin. The destructor closes that pipe, stops the process, and then deletes the links and the
 * namespace.
 */
#include "VethPair.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// All output is discarded, and the result is std::system's raw wait status, so callers only test
// it against zero.
int sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }
} // namespace

std::string programPath(const std::string& name)
{
    if (const char* dir = std::getenv("DELVA_BIN_DIR"))
        return std::string(dir) + "/" + name;
    // Beside the test program, as in the build tree.
    std::error_code ec;
    // If /proc/self/exe cannot be read, ec is set, the empty path's parent is empty, and the
    // result is just the bare name.
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
}

namespace {
// Pairs left behind by a test run that was killed before it could clean up:
// only names of this scheme whose process is gone.
void removeStalePairs()
{
    int st = 0;
    std::istringstream in(runCapture("ip netns list 2>/dev/null", st));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("dsim", 0) != 0)
            continue;
        // The id is the run of digits after "dsim", so "dsim1234 (id: 0)" gives "1234"; a name
        // with no digits there leaves id empty.
        const std::string id = line.substr(4, line.find_first_not_of("0123456789", 4) - 4);
        // Signal 0 only probes for the process; a pair is removed when the id is empty or kill
        // fails with ESRCH, while a live process owned by another user (EPERM) keeps its pair.
        if (id.empty() || (kill(pid_t(std::stol(id)), 0) != 0 && errno == ESRCH)) {
            sh("ip link del vd" + id + "h");
            sh("ip netns del dsim" + id);
        }
    }
}
} // namespace

std::string runCapture(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    // Reading to EOF drains all output before pclose waits for the command.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int rc = pclose(p);
    // A command ended by a signal reports -1, the same as a failed popen.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

VethPair::VethPair()
{
    if (geteuid() != 0) {
        m_reason = "needs root to create a network namespace and a veth pair";
        return;
    }
    if (sh("ip -V") != 0) {
        m_reason = "the ip tool (iproute2) is not installed";
        return;
    }
    removeStalePairs();
    // Names follow the scheme removeStalePairs parses: pid 4321 gives namespace dsim4321, host end
    // vd4321h and unit end vd4321u.
    const std::string id = std::to_string(getpid());
    m_ns = "dsim" + id;
    m_host = "vd" + id + "h";
    m_unit = "vd" + id + "u";
    if (sh("ip netns add " + m_ns) != 0) {
        m_reason = "cannot create a network namespace";
        return;
    }
    // Set as soon as the namespace exists, so the destructor deletes it even when a later link
    // step fails.
    m_created = true;
    // The order matters: the unit end is moved into the namespace before it is raised, so it must
    // be brought up from inside there.
    if (sh("ip link add " + m_host + " type veth peer name " + m_unit) != 0 ||
        sh("ip link set " + m_unit + " netns " + m_ns) != 0 || sh("ip link set " + m_host + " up") != 0 ||
        inNamespace("ip link set " + m_unit + " up") != 0) {
        m_reason = "cannot create the veth pair";
        return;
    }
    // No address configuration chatter on the pair.
    std::ofstream("/proc/sys/net/ipv6/conf/" + m_host + "/disable_ipv6") << "1";
    int st = 0;
    // The MAC is read inside the namespace, where the unit end now lives; the trailing newline and
    // spaces are trimmed so it compares equal to a formatted address.
    m_unitMac = runCapture("ip netns exec " + m_ns + " cat /sys/class/net/" + m_unit + "/address", st);
    while (!m_unitMac.empty() && (m_unitMac.back() == '\n' || m_unitMac.back() == ' '))
        m_unitMac.pop_back();
}

VethPair::~VethPair()
{
    // Closing the write end first gives the simulator EOF on stdin before it is signalled.
    if (m_simStdin >= 0)
        close(m_simStdin);
    if (m_sim > 0) {
        kill(m_sim, SIGTERM);
        int status = 0;
        bool gone = false;
        // Polls 50 times at 20 ms, about one second, for SIGTERM to work; after that SIGKILL and a
        // blocking waitpid reap the child.
        for (int i = 0; i < 50 && !gone; ++i) {
            gone = waitpid(m_sim, &status, WNOHANG) == m_sim;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!gone) {
            kill(m_sim, SIGKILL);
            waitpid(m_sim, &status, 0);
        }
    }
    if (m_created) {
        sh("ip link del " + m_host);
        sh("ip netns del " + m_ns);
    }
}

int VethPair::inNamespace(const std::string& command) const { return sh("ip netns exec " + m_ns + " " + command); }

bool VethPair::startSimulator(const std::string& options)
{
    if (!m_reason.empty())
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // The leading exec makes the shell replace itself, so m_sim is the pid of the command itself
    // and not of a shell waiting on it.
    const std::string cmd = "exec ip netns exec " + m_ns + " " + programPath("kaldor-sim") + " --interface " +
                            m_unit + " --duration 300 " + options + " >/dev/null";
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The read end becomes stdin, and both original descriptors are closed, so the child holds
        // no copy of the write end that would keep its own stdin open.
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit skips the parent's atexit handlers and stdio buffers
        // that the forked child inherited.
        _exit(127);
    }
    close(fds[0]);
    m_simStdin = fds[1];
    // Close-on-exec keeps later children, such as those started by sh or runCapture, from
    // inheriting the write end and holding the simulator's stdin open.
    fcntl(m_simStdin, F_SETFD, FD_CLOEXEC);
    m_sim = pid;
    return true;
}

void VethPair::control(const std::string& line)
{
    if (m_simStdin < 0)
        return;
    const std::string l = line + "\n";
    // The newline makes each call exactly one control line; a short or failed write goes
    // unchecked.
    [[maybe_unused]] auto n = write(m_simStdin, l.data(), l.size());
}
