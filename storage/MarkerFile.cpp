/*
 * Keeps the marker list in memory and, while the file is open, appends each added marker to it as
 * a text line of trace, a zero column and type. ReadMarkerFile parses such lines back into the
 * list, skipping any that do not parse.
 */
#include "MarkerFile.h"

#include "TextFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

MarkerFile::~MarkerFile() { CloseMarkerFile(false); }

int MarkerFile::OpenMarkerFile(const std::string& path)
{
    if (m_file)
        CloseMarkerFile(true);
    m_markers.clear();
    // "wb" truncates, so reopening starts the file from the header line again.
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return -1;
    // CRLF is written explicitly, as binary mode translates no line ends.
    std::fputs("HEADER VERSION:100\r\n", m_file);
    std::fflush(m_file);
    return 0;
}

void MarkerFile::AddMarker(int type, int trace)
{
    // Trace numbers start at 1, so zero and negatives are never kept.
    if (trace <= 0)
        return;
    m_markers.push_back({static_cast<std::uint8_t>(type), trace});
    if (m_file) {
        std::fprintf(m_file, "%7d    %7d    %d\r\n", trace, 0, type);
        // Flushed at once: a marker must survive a crash of the measurement.
        std::fflush(m_file);
    }
}

void MarkerFile::CloseMarkerFile(bool emptyList)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (emptyList)
        m_markers.clear();
}

int MarkerFile::ReadMarkerFile(const std::string& path)
{
    TextLineReader in(path, static_cast<std::size_t>(kLineMax));
    if (!in.isOpen())
        return -1;
    m_markers.clear();
    std::string line;
    while (in.next(line)) {
        // Never written by the program: an over-long line is not trusted.
        if (in.lastWasCut())
            continue;
        const char* p = line.c_str();
        long trace = 0, reserved = 0, type = 0;
        if (!parseLong(p, trace) || !parseLong(p, reserved) || !parseLong(p, type))
            continue;
        // The type must fit the uint8 field and the trace an int32; other lines are skipped, not
        // failed.
        if (trace < INT32_MIN || trace > INT32_MAX || type < 0 || type > 255)
            continue;
        m_markers.push_back({static_cast<std::uint8_t>(type), static_cast<std::int32_t>(trace)});
    }
    return 0;
}
