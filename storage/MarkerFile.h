#pragma once
// The markers of a profile: the list the view draws and the file PROFILE.mrk,
// open for writing for the whole measurement.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Marker {
    std::uint8_t type = 0; // 1-9; 0 only from damaged files
    std::int32_t trace = 0;
    bool operator==(const Marker&) const = default;
};

class MarkerFile {
public:
    static constexpr int kLineMax = 79;

    MarkerFile() = default;
    ~MarkerFile();
    MarkerFile(const MarkerFile&) = delete;
    MarkerFile& operator=(const MarkerFile&) = delete;

    // Closes an open file (emptying the list), creates `path` and writes the
    // header line. 0, or -1 when it cannot be created.
    int OpenMarkerFile(const std::string& path);
    // Ignored for trace <= 0. Appends to the list and, when open, to the file.
    void AddMarker(int type, int trace);
    void CloseMarkerFile(bool emptyList);
    // Replaces the list with the file's markers. -1 (list unchanged) when the
    // file cannot be opened.
    int ReadMarkerFile(const std::string& path);

    bool isOpen() const { return m_file != nullptr; }
    const std::vector<Marker>& markers() const { return m_markers; }

private:
    std::FILE* m_file = nullptr;
    std::vector<Marker> m_markers;
};
