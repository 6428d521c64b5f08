/*
 * CR LF text helpers: printf() turns each LF it formats into CR LF, TextLineReader hands out lines
 * trimmed of their line ends and cut to a maximum length, and readWholeFile() and parseLong() read
 * a whole file and a decimal number.
 */
#include "TextFile.h"

#include "FileNumbers.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

void TextWriter::printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string buf = filenum::vformat(fmt, ap);
    va_end(ap);
    for (const char c : buf) {
        // A "\r\n" already in the format becomes "\r\r\n".
        if (c == '\n')
            m_text += '\r';
        m_text += c;
    }
}

TextLineReader::TextLineReader(const std::string& path, std::size_t maxChars)
    : m_file(std::fopen(path.c_str(), "rb"))
    , m_max(maxChars)
{
}

TextLineReader::~TextLineReader()
{
    if (m_file)
        std::fclose(m_file);
}

bool TextLineReader::next(std::string& line)
{
    line.clear();
    m_cut = false;
    if (!m_file)
        return false;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(m_file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        // Example: with maxChars 3, "abc\r" keeps all 4 characters, the CR is then dropped and the
        // line is not marked cut.
        if (line.size() < m_max + 1) // one spare for a CR before the LF
            line += static_cast<char>(c);
        else
            m_cut = true;
    }
    // A last line without a final LF is still returned, and a lone LF gives an empty line.
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > m_max) {
        line.resize(m_max);
        m_cut = true;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out.clear();
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // fread() returns 0 both at the end of the file and on an error, so ferror() tells them apart.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool parseLong(const char*& p, long& out)
{
    // strtol() only sets errno on overflow, so it is cleared first.
    errno = 0;
    char* end = nullptr;
    out = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    p = end;
    return true;
}
