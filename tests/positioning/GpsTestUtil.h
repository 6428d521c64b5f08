#pragma once
// Sentences and packets as a receiver sends them, built independently of the
// code under test.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gpstest {

inline std::string withChecksum(const std::string& body) // body without '$' and '*'
{
    unsigned x = 0;
    for (unsigned char c : body)
        x ^= c;
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", x);
    return "$" + body + "*" + hex;
}

inline std::string beFloat(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    std::string s;
    for (int i = 3; i >= 0; --i)
        s += char((u >> (8 * i)) & 0xff);
    return s;
}

inline std::string beDouble(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    std::string s;
    for (int i = 7; i >= 0; --i)
        s += char((u >> (8 * i)) & 0xff);
    return s;
}

// DLE id data DLE ETX with every data DLE doubled.
inline std::string tsipFrame(unsigned char id, const std::string& data)
{
    std::string f = "\x10";
    f += char(id);
    for (char c : data) {
        f += c;
        if (c == '\x10')
            f += c;
    }
    f += "\x10\x03";
    return f;
}

inline std::string packet4A(float latRad, float lonRad, float alt, float tof)
{
    return tsipFrame(0x4A, beFloat(latRad) + beFloat(lonRad) + beFloat(alt) + beFloat(0.0f) + beFloat(tof));
}

} // namespace gpstest
