#pragma once
// The one try/catch of the C exports: runs body and returns its result; when
// it throws, says what on stderr (the caller only sees the failure value) and
// returns the value-initialised result: 0 or a null handle.

#include <cstdio>
#include <exception>
#include <type_traits>

template <typename Body> auto Guarded(const char* entry, Body&& body) noexcept -> std::invoke_result_t<Body&>
{
    try {
        return body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "libfilters: %s failed: %s\n", entry, e.what());
    } catch (...) {
        std::fprintf(stderr, "libfilters: %s failed: unknown exception\n", entry);
    }
    return {};
}
