#pragma once
// A veth pair for real-pcap tests: the unit end inside a network namespace of
// its own, where kaldor-sim serves it as a separate process; the computer end
// in this namespace. Names carry the pid so parallel tests never meet. Torn
// down (process, links, namespace) in the destructor, also after failures.

#include <string>
#include <sys/types.h>

class VethPair {
public:
    VethPair();
    ~VethPair();
    VethPair(const VethPair&) = delete;
    VethPair& operator=(const VethPair&) = delete;

    // Empty when the pair exists; otherwise why it could not be made (no root, no ip).
    const std::string& unavailable() const { return m_reason; }
    const std::string& hostInterface() const { return m_host; }
    const std::string& unitInterface() const { return m_unit; }
    const std::string& unitAddress() const { return m_unitMac; }

    // Starts kaldor-sim on the unit end with extra options; false on failure.
    bool startSimulator(const std::string& options = "");
    // Sends one control line to the simulator's stdin.
    void control(const std::string& line);
    // Runs a command in the unit's namespace; its exit status.
    int inNamespace(const std::string& command) const;

private:
    std::string m_reason, m_ns, m_host, m_unit, m_unitMac;
    pid_t m_sim = -1;
    int m_simStdin = -1;
    bool m_created = false;
};

// Path of one of the project's programs (DELVA_BIN_DIR, set by the test runner).
std::string programPath(const std::string& name);
// Output of a shell command (stdout only) and its exit status.
std::string runCapture(const std::string& command, int& status);
