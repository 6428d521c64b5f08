#pragma once
// The three total-station drivers. Each read waits for the first byte, then
// polls the port every 10 ms until a whole reply is in, and returns a result
// code (TsResult) with X, Y, Z and the times of the record.

#include "SerialLink.h"

#include <cstdint>
#include <string>

// Result codes of a driver read (also the wParam of the cycle message).
namespace tsresult {
enum : int {
    Ok = 0,
    NoByte = 1,
    Incomplete = 2,
    TooLong = 3, // Topcon reply past 299 characters; Leica GGA without '*'
    BadReply = 4,
    TopconInit = 10,
    TopconE200 = 60,
};
}

struct TsRecord {
    double x = 0, y = 0, z = 0;
    std::int16_t hour = 0, minute = 0, second = 0, millisecond = 0; // instrument (Leica only)
    std::int16_t pcHour = 0, pcMinute = 0, pcSecond = 0;
};

// Parsers of a whole reply; exposed for tests and fuzzing. Each returns a result code.
int parseGeodimeter(const std::string& text, TsRecord& r);
int parseLeicaGga(const std::string& text, TsRecord& r);
int parseTopcon(const std::string& reply, TsRecord& r);

class CGDM600 {
public:
    virtual ~CGDM600() = default;
    int pollMs = 10; // pause between polls
    int read(SerialLink& port, TsRecord& r, int waitMs);
};

class CLeica_1205P {
public:
    virtual ~CLeica_1205P() = default;
    int pollMs = 10; // pause between polls
    int read(SerialLink& port, TsRecord& r, int waitMs);
};

class CTopcon {
public:
    virtual ~CTopcon() = default;
    int pollMs = 10; // pause between polls
    static constexpr const char* kStart[3] = {"/B 0,0,0,-7,0,0,0,0,0,0,0,0\r\n", "*/PA 1,1,,\r\n", "Ei\r"};
    static constexpr int kStartPauseMs[3] = {10, 20, 10};
    static constexpr const char* kQuit = "*Q\r";
    void Start(SerialLink& port);
    void Quit(SerialLink& port);
    int read(SerialLink& port, TsRecord& r, int waitMs);

private:
    char m_command[100] = {};
};
