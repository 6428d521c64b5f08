#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Writes keyword lines "KEY:value" with CR LF ends; reals in "%g" notation.
class CLineWriter {
public:
    explicit CLineWriter(const std::string& path);
    ~CLineWriter();
    CLineWriter(const CLineWriter&) = delete;
    CLineWriter& operator=(const CLineWriter&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    bool Good() const;
    bool Int(const char* keyword, int32_t value);
    bool Real(const char* keyword, double value);
    // Flushes and closes; false when anything failed to reach the file.
    bool Close();

private:
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};
