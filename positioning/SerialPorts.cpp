/*
 * Finds serial devices by scanning a device folder and turns the positioning settings' list
 * indices into port parameters. ListSerialPorts lists numbered ttyS, ttyUSB and ttyACM entries,
 * adapters before ttyS and each group in natural order, then appends the by-id links.
 * SerialParamsFrom resolves the device through ResolveSerialPort and each index through the
 * serialtables functions, which fall back to a default when an index is out of range.
 */
#include "SerialPorts.h"

#include "AppSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// ttyS2 before ttyS10.
bool naturalLess(const std::string& a, const std::string& b)
{
    // Digit runs compare as numbers, shorter run first: in "ttyS2" against "ttyS10", "2" is
    // shorter, so ttyS2 sorts first.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit((unsigned char)a[i]) && std::isdigit((unsigned char)b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit((unsigned char)a[ie]))
                ++ie;
            while (je < b.size() && std::isdigit((unsigned char)b[je]))
                ++je;
            const std::string na = a.substr(i, ie - i), nb = b.substr(j, je - j);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name runs out, the one with less text left sorts first.
    return a.size() - i < b.size() - j;
}

} // namespace

std::vector<SerialPortInfo> ListSerialPorts(const std::string& devRoot)
{
    std::vector<SerialPortInfo> out;
    std::error_code ec;
    std::vector<std::string> names;
    // With the error_code overload a missing folder gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(devRoot, ec)) {
        const std::string n = e.path().filename().string();
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
            const std::string p = prefix;
            // The name must be the prefix followed by one or more digits and nothing else:
            // "ttyUSB0" matches, "ttyS" does not.
            if (n.size() > p.size() && n.compare(0, p.size(), p) == 0 &&
                std::all_of(n.begin() + long(p.size()), n.end(), [](unsigned char c) { return std::isdigit(c); }))
                names.push_back(n);
        }
    }
    // Adapters first: a machine lists 32 ttyS entries whether or not a UART is there.
    const auto rank = [](const std::string& n) { return n.rfind("ttyS", 0) == 0 ? 1 : 0; };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        // Rank 0 for adapters and 1 for ttyS gives, e.g., ttyACM0, ttyUSB0, ttyUSB1, ttyS0, ttyS2,
        // ttyS10.
        return rank(a) != rank(b) ? rank(a) < rank(b) : naturalLess(a, b);
    });
    for (const auto& n : names)
        out.push_back({(fs::path(devRoot) / n).string(), n});

    std::vector<SerialPortInfo> byId;
    for (const auto& e : fs::directory_iterator(fs::path(devRoot) / "serial" / "by-id", ec)) {
        const std::string n = e.path().filename().string();
        std::string target;
        // The label adds the link target's file name, e.g. "<name> (ttyUSB0)"; a link that cannot
        // be read keeps the bare name.
        const fs::path t = fs::read_symlink(e.path(), ec);
        if (!ec)
            target = t.filename().string();
        ec.clear();
        byId.push_back({e.path().string(), target.empty() ? n : n + " (" + target + ")"});
    }
    std::sort(byId.begin(), byId.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return a.device < b.device;
    });
    out.insert(out.end(), byId.begin(), byId.end());
    return out;
}

std::string StableSerialName(const std::string& device, const std::string& byIdDir)
{
    std::error_code ec;
    // A name already under byIdDir has no other stable name to give.
    if (device.empty() || fs::path(device).parent_path() == fs::path(byIdDir))
        return {};
    // Both the device and each by-id entry are resolved through symlinks, and the first entry that
    // resolves to the same path is returned.
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return {};
    for (const auto& e : fs::directory_iterator(byIdDir, ec)) {
        std::error_code ec2;
        if (fs::canonical(e.path(), ec2) == target && !ec2)
            return e.path().string();
    }
    return {};
}

std::string ResolveSerialPort(int index, const std::string& device, const std::vector<SerialPortInfo>& ports)
{
    if (!device.empty())
        return device;
    if (index >= 0 && std::size_t(index) < ports.size())
        return ports[std::size_t(index)].device;
    // Index 2 with a two-entry list gives "COM3".
    return "COM" + std::to_string(index + 1);
}

namespace serialtables {

namespace {
constexpr int kBaud[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
}

int baudRate(int index, int defaultIndex)
{
    // Index 6 gives 9600; index 20 with default index 5 gives 4800.
    if (index < 0 || index >= int(std::size(kBaud)))
        index = defaultIndex;
    return kBaud[index];
}

int parityCode(int index)
{
    // List order E, M, N, O, S maps to codes 2, 3, 0, 1, 4; out of range gives 0.
    static constexpr int codes[] = {2, 3, 0, 1, 4}; // E M N O S
    return index >= 0 && index < 5 ? codes[index] : 0;
}

// Index 0..4 gives 4..8 bits; anything else gives 8.
int dataBits(int index) { return index >= 0 && index < 5 ? 4 + index : 8; }

int stopBitsCode(int index) { return index >= 0 && index < 3 ? index : 0; }

} // namespace serialtables

SerialOpenParams SerialParamsFrom(const SerialSettings& s, int defaultBaudIndex,
                                  const std::vector<SerialPortInfo>& ports)
{
    SerialOpenParams p;
    p.port = ResolveSerialPort(s.port, s.device, ports);
    p.baud = serialtables::baudRate(s.baudrate, defaultBaudIndex);
    p.parity = serialtables::parityCode(s.parity);
    p.stopBits = serialtables::stopBitsCode(s.stopBit);
    p.dataBits = serialtables::dataBits(s.bits);
    return p;
}
