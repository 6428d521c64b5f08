#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Reads an 8-bit text file line by line (LF or CR LF) with a length limit, and
// looks keywords up moving forward only. A line over the limit is an error,
// so a binary or hostile file fails cleanly instead of being half-read.
class CLineReader {
public:
    enum class Status { Ok, End, TooLong };

    explicit CLineReader(const std::string& path);
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    bool Failed() const { return m_failed; }

    // Reads the next line without its end; maxChars is the longest accepted line.
    Status ReadLine(std::string& line, std::size_t maxChars);

    // Keyword lookup: skips lines until one begins with keyword; false at end of
    // file or on an over-long line. A value that does not parse keeps *value.
    bool ReadInt(const char* keyword, int32_t& value);
    bool ReadFloat(const char* keyword, float& value);
    bool ReadDouble(const char* keyword, double& value);

    static constexpr std::size_t kBlockLineMax = 79;
    static constexpr std::size_t kKeywordLineMax = 254;

private:
    bool FindKeyword(const char* keyword, std::string& line);

    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

// Parses the value after the first ':' of a line (searched in its first 80
// characters), skipping blanks. False when there is no number; integers beyond
// the int32 range are clamped, reals that are not finite are refused.
bool ParseIntValue(const std::string& line, int32_t& value);
bool ParseRealValue(const std::string& line, double& value);
