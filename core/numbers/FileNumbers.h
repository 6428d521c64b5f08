#pragma once
// Numbers in the files other programs read. The window program runs in the
// user's locale (QApplication takes it from the environment), where printf
// writes and strtod expects a decimal comma; here they run in the C locale, so
// a file has the same bytes on every machine. The screen may keep the user's
// locale. Header-only, so the filters library can use it without the core.

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace filenum {

// Made once, kept for the life of the process.
inline locale_t cLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// This thread formats in the C locale while one lives; other threads keep theirs.
class CLocaleScope {
public:
    CLocaleScope() : m_old(::uselocale(cLocale())) {}
    ~CLocaleScope() { ::uselocale(m_old); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t m_old;
};

// vsnprintf's text; empty when the format fails.
inline std::string vformat(const char* fmt, va_list ap)
{
    CLocaleScope c;
    va_list again;
    va_copy(again, ap);
    char small[256];
    std::string out;
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, again);
    }
    va_end(again);
    return out;
}

__attribute__((format(printf, 1, 2))) inline std::string format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

// std::fprintf in the C locale, with its return value.
__attribute__((format(printf, 2, 3))) inline int fprintf(std::FILE* f, const char* fmt, ...)
{
    CLocaleScope c;
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

// std::strtod and std::strtof reading a point whatever the locale.
inline double strtod(const char* s, char** end) { return ::strtod_l(s, end, cLocale()); }
inline float strtof(const char* s, char** end) { return ::strtof_l(s, end, cLocale()); }

// "%.*f" of v; "0" when it does not fit.
inline std::string fixed(double v, int decimals)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

// The number at the start of `s` after blanks (a leading '+' allowed); moves
// `s` past it. False when there is none (`s` is then past the blanks).
inline bool parse(const char*& s, const char* end, double& out)
{
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n'))
        ++s;
    if (s < end && *s == '+')
        ++s;
    const auto r = std::from_chars(s, end, out);
    if (r.ec != std::errc())
        return false;
    s = r.ptr;
    return true;
}

} // namespace filenum
