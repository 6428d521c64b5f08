#pragma once
// The serial devices this system has, and the positioning settings' index
// tables turned into the values the port takes.

#include <string>
#include <vector>

struct SerialSettings;

struct SerialPortInfo {
    std::string device; // path to open
    std::string label;  // what a list shows
};

// /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* in natural order, then the stable
// names under /dev/serial/by-id. `devRoot` replaces "/dev" for tests.
std::vector<SerialPortInfo> ListSerialPorts(const std::string& devRoot = "/dev");

// The /dev/serial/by-id name that points at `device` (the same adapter after
// it is plugged in again, whatever ttyUSB number it gets); "" when there is
// none or `device` is such a name already.
std::string StableSerialName(const std::string& device, const std::string& byIdDir = "/dev/serial/by-id");

// The device to open: the stored path when there is one, else the entry of
// the port list at `index`, else "COM<index+1>" (which fails to open and is
// reported with its system error number).
std::string ResolveSerialPort(int index, const std::string& device,
                              const std::vector<SerialPortInfo>& ports);

namespace serialtables {
// Baud rates by list index 0..14; out of range gives the default index's rate.
int baudRate(int index, int defaultIndex);
// Parity list "E","M","N","O","S" to the port's parity code.
int parityCode(int index);
// Data-bits list "4".."8".
int dataBits(int index);
// Stop-bits list "1","1.5","2": the code is the index.
int stopBitsCode(int index);
} // namespace serialtables

// Opening parameters for one source from its settings.
struct SerialOpenParams {
    std::string port;
    int baud = 4800, parity = 0, stopBits = 0, dataBits = 8;
};
SerialOpenParams SerialParamsFrom(const SerialSettings& s, int defaultBaudIndex,
                                  const std::vector<SerialPortInfo>& ports);
