#pragma once
// Small helpers for the CR LF text files other tools read: a printf-style
// writer and a bounded line reader.

#include "FileReplace.h"

#include <cstdio>
#include <string>

// The whole file as bytes; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& out);

// Reads a decimal integer at p (leading blanks skipped) and moves p past it;
// false when there is none or it does not fit a long.
bool parseLong(const char*& p, long& out);

class TextWriter {
public:
    // Formats and appends; every "\n" becomes CR LF.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};


// Reads a text file line by line. Line ends (LF or CR LF) are removed; a line
// longer than maxChars keeps its first maxChars characters and the rest of that
// line is skipped, so an over-long line never turns into extra lines.
class TextLineReader {
public:
    TextLineReader(const std::string& path, std::size_t maxChars);
    ~TextLineReader();
    TextLineReader(const TextLineReader&) = delete;
    TextLineReader& operator=(const TextLineReader&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    bool next(std::string& line);
    // True when the last line returned was cut.
    bool lastWasCut() const { return m_cut; }

private:
    std::FILE* m_file = nullptr;
    std::size_t m_max;
    bool m_cut = false;
};
