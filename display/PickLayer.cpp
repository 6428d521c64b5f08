/*
 * Maps picks between trace and sample numbers and plot cells, and keeps the open profile's picks
 * in memory beside the file they came from. open reads the file once and remembers whether it was
 * readable. add, move and remove check their input, then hand a small edit to change. change
 * rereads the file, applies the edit, checks the pick limit, writes, and reloads m_picks from the
 * written text. pickAt searches only m_picks, so it sees the state after the last open or change.
 */
#include "PickLayer.h"

#include <algorithm>
#include <climits>

std::optional<PickPlotMap::Cell> PickPlotMap::cellOf(int trace, int sample) const
{
    // Trace numbers start at 1 while firstTrace is a stored index, hence the −1; long long keeps
    // an extreme trace number from overflowing before the range check.
    const long long column = static_cast<long long>(trace) - 1 - firstTrace;
    if (column < 0 || column >= columns || samples <= 0 || height <= 0 || sample < 0 || sample >= samples)
        return std::nullopt;
    // The middle of the rows that show the sample.
    const long long row = (2LL * sample + 1) * height / (2LL * samples);
    return Cell{int(column), int(std::min<long long>(row, height - 1))};
}

int PickPlotMap::sampleAt(int row) const
{
    if (samples <= 0 || height <= 0)
        return 0;
    // The row is clamped first, so rows above or below the plot give the first or last sample; 512
    // samples on 256 rows, row 5 gives 10.
    const long long s = static_cast<long long>(samples) * std::clamp(row, 0, height - 1) / height;
    return int(std::min<long long>(s, samples - 1));
}

bool PickLayer::open(const std::string& profilePath, std::vector<ChannelSize> channels)
{
    m_path = PickFile::pathOf(profilePath);
    m_channels = std::move(channels);
    m_picks.clear();
    m_error.clear();
    PickFile f;
    // On failure m_readable stays false while m_path stays set, so isOpen is true but change
    // refuses every edit.
    m_readable = f.read(m_path);
    if (!m_readable) {
        m_error = f.error;
        return false;
    }
    m_picks = std::move(f.picks);
    return true;
}

void PickLayer::close()
{
    m_path.clear();
    m_channels.clear();
    m_picks.clear();
    m_error.clear();
    m_readable = false;
}

std::string PickLayer::checkText(const std::string& code, const std::string& note)
{
    if (code.empty())
        return "A pick needs a feature code.";
    // Code and note get the same checks: length first, then any control byte including tab, line
    // breaks and DEL; bytes from 0x80 pass.
    for (const std::string* s : {&code, &note}) {
        if (s->size() > PickFile::kTextMax)
            return "The code and the note hold at most " + std::to_string(PickFile::kTextMax) + " bytes each.";
        for (unsigned char c : *s)
            if (c < 0x20 || c == 0x7F)
                return "The code and the note are one line of text each.";
    }
    return {};
}

bool PickLayer::inside(int trace, int sample, int channel) const
{
    if (channel < 0 || channel >= int(m_channels.size()))
        return false;
    const ChannelSize& c = m_channels[std::size_t(channel)];
    return trace >= 1 && trace <= c.traces && sample >= 0 && sample < c.samples;
}

void PickLayer::placed(Pick& p) const
{
    // The old place's time and coordinates must not stay with a moved pick.
    p.timeNs = p.depthM = 0;
    p.easting = p.northing = p.latitude = p.longitude = std::nullopt;
    if (m_place)
        m_place(p);
}

bool PickLayer::change(const std::function<bool(std::vector<Pick>&)>& edit)
{
    if (!isOpen()) {
        m_error = "No profile is open.";
        return false;
    }
    if (!m_readable) {
        m_error = m_error.empty() ? m_path + " cannot be read" : m_error;
        m_error += "; the picks file is left as it is.";
        return false;
    }
    PickFile f;
    if (!f.read(m_path)) {
        // Damaged since it was opened: keep it for the operator to look at.
        m_readable = false;
        m_error = f.error + "; the picks file is left as it is.";
        m_picks.clear();
        return false;
    }
    // A refused edit still refreshes m_picks from the reread file, so picks changed elsewhere show
    // at once.
    if (!edit(f.picks)) {
        m_picks = f.picks;
        return false;
    }
    // The limit applies to the edited list, so an add into a full file writes nothing.
    if (f.picks.size() > PickFile::kMaxPicks) {
        m_error = "A profile holds at most " + std::to_string(PickFile::kMaxPicks) + " picks.";
        m_picks = f.picks;
        return false;
    }
    if (!f.write(m_path)) {
        m_error = "Cannot write " + m_path + "; the picks file is unchanged.";
        PickFile old;
        // If the file cannot be read back either, the previous m_picks stay.
        m_picks = old.read(m_path) ? old.picks : m_picks;
        return false;
    }
    // What the file now says, to the last digit.
    PickFile back;
    // Parsing the written text gives the values as the file holds them, so the view matches a
    // later read.
    if (back.parse(f.text(), m_path))
        m_picks = std::move(back.picks);
    else
        m_picks = std::move(f.picks);
    m_error.clear();
    return true;
}

bool PickLayer::add(int trace, int sample, int channel, const std::string& code, const std::string& note)
{
    if (const std::string why = checkText(code, note); !why.empty()) {
        m_error = why;
        return false;
    }
    if (!inside(trace, sample, channel)) {
        m_error = "The pick lies outside the profile.";
        return false;
    }
    Pick p;
    p.trace = trace;
    p.sample = sample;
    p.channel = channel;
    p.code = code;
    p.note = note;
    placed(p);
    return change([&](std::vector<Pick>& picks) {
        picks.push_back(p);
        return true;
    });
}

namespace {
const char* const kGone = "The pick is no longer in the picks file (another program changed it); the picks were read again.";
}

bool PickLayer::move(const Pick& which, int trace, int sample) { return move(which, trace, sample, which.channel); }

bool PickLayer::move(const Pick& which, int trace, int sample, int channel)
{
    if (!inside(trace, sample, channel)) {
        m_error = "The pick would lie outside the profile.";
        return false;
    }
    return change([&](std::vector<Pick>& picks) {
        // Matching uses Pick's operator==; when no pick in the reread file equals `which`, the
        // move is refused.
        const auto it = std::find(picks.begin(), picks.end(), which);
        if (it == picks.end()) {
            m_error = kGone;
            return false;
        }
        it->trace = trace;
        it->sample = sample;
        it->channel = channel;
        placed(*it);
        return true;
    });
}

bool PickLayer::remove(const Pick& which)
{
    return change([&](std::vector<Pick>& picks) {
        const auto it = std::find(picks.begin(), picks.end(), which);
        if (it == picks.end()) {
            m_error = kGone;
            return false;
        }
        picks.erase(it);
        return true;
    });
}

std::optional<std::size_t> PickLayer::pickAt(const PickPlotMap& map, int channel, int column, int row, int radius) const
{
    std::optional<std::size_t> best;
    long long bestDistance = LLONG_MAX;
    for (std::size_t i = 0; i < m_picks.size(); ++i) {
        const Pick& p = m_picks[i];
        if (p.channel != channel)
            continue;
        const auto cell = map.cellOf(p.trace, p.sample);
        if (!cell)
            continue;
        const long long dx = cell->column - column, dy = cell->row - row;
        const long long d = dx * dx + dy * dy;
        // Squared distances avoid a square root; the strict comparison keeps the earlier pick on a
        // tie. Radius 4 accepts a pick 3 columns and 2 rows away (13 ≤ 16).
        if (d <= static_cast<long long>(radius) * radius && d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
