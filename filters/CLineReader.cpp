/*
 * Reads keyword-value text files. ReadLine returns one line under a length cap. FindKeyword skips
 * forward to the next line that starts with a keyword. The Read functions parse the text after
 * that line's first colon. Once a read error or an over-long line sets m_failed, every later
 * ReadLine reports End, so a chain of keyword reads stops at the first failure.
 */
#include "CLineReader.h"

#include "FileNumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

CLineReader::CLineReader(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}

CLineReader::~CLineReader()
{
    if (m_file)
        std::fclose(m_file);
}

CLineReader::Status CLineReader::ReadLine(std::string& line, std::size_t maxChars)
{
    line.clear();
    if (!m_file || m_failed)
        return Status::End;
    int c = std::fgetc(m_file);
    if (c == EOF) {
        // a read error (a folder, a vanished device) is not an end of file
        if (std::ferror(m_file))
            m_failed = true;
        return Status::End;
    }
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        // one extra character allowed for a CR before the LF
        if (line.size() > maxChars + 1) {
            m_failed = true;
            return Status::TooLong;
        }
        c = std::fgetc(m_file);
    }
    // A read error in the middle of a line discards the partial line and ends reading.
    if (c == EOF && std::ferror(m_file)) {
        m_failed = true;
        return Status::End;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // With maxChars 79, a line of 79 characters plus a CR passes. A line of 80 characters without
    // a CR gets this far and fails.
    if (line.size() > maxChars) {
        m_failed = true;
        return Status::TooLong;
    }
    return Status::Ok;
}

bool CLineReader::FindKeyword(const char* keyword, std::string& line)
{
    const std::size_t len = std::strlen(keyword);
    for (;;) {
        if (ReadLine(line, kKeywordLineMax) != Status::Ok)
            return false;
        // Only the beginning of the line is compared, so any line that starts with the keyword
        // matches.
        if (line.size() >= len && std::memcmp(line.data(), keyword, len) == 0)
            return true;
    }
}

bool CLineReader::ReadInt(const char* keyword, int32_t& value)
{
    std::string line;
    if (!FindKeyword(keyword, line))
        return false;
    // The line was found, so the result is true even if the parse fails and the value is
    // unchanged.
    ParseIntValue(line, value);
    return true;
}

bool CLineReader::ReadDouble(const char* keyword, double& value)
{
    std::string line;
    if (!FindKeyword(keyword, line))
        return false;
    ParseRealValue(line, value);
    return true;
}

bool CLineReader::ReadFloat(const char* keyword, float& value)
{
    double d = value;
    if (!ReadDouble(keyword, d))
        return false;
    // A value outside the float range, such as 1e40, leaves value unchanged but still returns
    // true.
    if (std::fabs(d) <= std::numeric_limits<float>::max())
        value = static_cast<float>(d);
    return true;
}

static const char* ValueStart(const std::string& line)
{
    // Only the first 80 characters are searched for the colon.
    const std::size_t limit = line.size() < 80 ? line.size() : 80;
    const void* colon = std::memchr(line.data(), ':', limit);
    if (!colon)
        return nullptr;
    const char* p = static_cast<const char*>(colon) + 1;
    // If nothing follows the colon, p stops at the terminating null and the parse then finds no
    // number.
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

bool ParseIntValue(const std::string& line, int32_t& value)
{
    const char* p = ValueStart(line);
    if (!p)
        return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p)
        return false;
    // For example, "X:5000000000" yields 2147483647.
    if (v > std::numeric_limits<int32_t>::max())
        v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        v = std::numeric_limits<int32_t>::min();
    value = static_cast<int32_t>(v);
    return true;
}

bool ParseRealValue(const std::string& line, double& value)
{
    const char* p = ValueStart(line);
    if (!p)
        return false;
    char* end = nullptr;
    double v = filenum::strtod(p, &end);
    if (end == p || !std::isfinite(v))
        return false;
    value = v;
    return true;
}
