/*
 * Converts MAC addresses between the six-byte array and colon-separated hex text.
 */
#include "EtherFrame.h"

#include <cstdio>

namespace kv {

std::string macToString(const MacAddress& m)
{
    char b[18];
    std::snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

bool parseMac(const std::string& text, MacAddress& out)
{
    unsigned v[6];
    char tail;
    // The trailing %c matches only when text follows the sixth group, which makes the count 7 and
    // rejects the text.
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &tail) != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (v[i] > 255)
            return false;
        out[i] = std::uint8_t(v[i]);
    }
    return true;
}

} // namespace kv
