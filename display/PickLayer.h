#pragma once
// The picks of the profile shown in the radargram: where each one lies on the
// plot, which one is under the pointer, and the operator's changes (add, move,
// delete). Every change reads PROFILE.picks.csv again, applies itself to what
// is there (so picks added meanwhile by `delva pick` stay) and saves the file
// by replace-and-rename; a change that cannot be saved changes nothing.
//
// A picks file that cannot be read is never overwritten: the layer then shows
// nothing and refuses changes with the reason.

#include "PickFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plot columns and rows against traces and samples: column c shows the
// stored trace of index firstTrace + c, which is trace number
// firstTrace + c + 1; row r shows sample floor(samples × r / height).
struct PickPlotMap {
    int firstTrace = 0;
    int columns = 0; // painted columns
    int height = 0;  // rows of the plot
    int samples = 0;

    struct Cell {
        int column = 0, row = 0;
    };
    // The pick's place on the plot, or none outside the columns shown.
    std::optional<Cell> cellOf(int trace, int sample) const;
    int traceAt(int column) const { return firstTrace + column + 1; }
    int sampleAt(int row) const;
};

class PickLayer {
public:
    // Fills the time, depth and coordinates of a pick from its trace, sample
    // and channel.
    using Placer = std::function<void(Pick&)>;
    // A channel's stored traces and samples per trace.
    struct ChannelSize {
        int traces = 0, samples = 0;
    };

    // Reads the picks of the profile FOLDER/PROFILE. False (layer read-only,
    // error() set) when the file is there but cannot be read.
    bool open(const std::string& profilePath, std::vector<ChannelSize> channels);
    void close();
    bool isOpen() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    const std::vector<Pick>& picks() const { return m_picks; }
    // Why the last open or change failed.
    const std::string& error() const { return m_error; }
    void setPlacer(Placer p) { m_place = std::move(p); }

    // The changes; false with error() set and the file as it was.
    bool add(int trace, int sample, int channel, const std::string& code, const std::string& note);
    bool move(const Pick& which, int trace, int sample);
    // The same onto another channel (the plan view moves picks across the array).
    bool move(const Pick& which, int trace, int sample, int channel);
    bool remove(const Pick& which);

    // The pick of `channel` nearest to (column, row) within `radius` pixels.
    std::optional<std::size_t> pickAt(const PickPlotMap& map, int channel, int column, int row, int radius) const;

    // Why a code and note cannot be stored, or empty when they can.
    static std::string checkText(const std::string& code, const std::string& note);

private:
    bool inside(int trace, int sample, int channel) const;
    // Reads the file again, lets `change` edit its picks, saves them.
    bool change(const std::function<bool(std::vector<Pick>&)>& edit);
    void placed(Pick& p) const;

    std::string m_path;
    std::vector<ChannelSize> m_channels;
    std::vector<Pick> m_picks;
    std::string m_error;
    bool m_readable = false;
    Placer m_place;
};
