/*
 * Writes keyword lines to a file opened in binary mode, so the CR LF endings reach the file as
 * written. A failed print or a stream error sets a sticky flag. Close combines that flag with the
 * fclose result, and the destructor closes a file that is still open.
 */
#include "CLineWriter.h"

#include "FileNumbers.h"

CLineWriter::CLineWriter(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}

CLineWriter::~CLineWriter()
{
    Close();
}

bool CLineWriter::Good() const
{
    return m_file && !m_failed && !std::ferror(m_file);
}

bool CLineWriter::Int(const char* keyword, int32_t value)
{
    if (!m_file || std::fprintf(m_file, "%s:%d\r\n", keyword, static_cast<int>(value)) < 0)
        m_failed = true;
    return Good();
}

bool CLineWriter::Real(const char* keyword, double value)
{
    if (!m_file || filenum::fprintf(m_file, "%s:%g\r\n", keyword, value) < 0)
        m_failed = true;
    return Good();
}

bool CLineWriter::Close()
{
    if (!m_file)
        return false;
    // After Close, m_file is null, so Good stays false and Int or Real only set the flag.
    bool ok = Good();
    if (std::fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    m_failed = !ok;
    return ok;
}
