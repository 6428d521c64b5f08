#pragma once
// The measurement's texts for the operator with their numbers filled in.

#include <cstdio>
#include <string>

namespace doc_text {
inline std::string format(const char* f, int a, int b = 0, int c = 0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}
} // namespace doc_text
