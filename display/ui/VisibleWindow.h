#pragma once
// The traces the idle radargram shows, held in the displayed channel's
// recentTraces: Load brings them to a new window reading only the traces that
// were not there yet (a scroll step of 50 traces reads 50, in one read), and
// nothing at all when the window is already held. The other channels are left
// alone.

#include <cstdint>
#include <vector>

class CProfile;

class VisibleWindow {
public:
    // Makes p.recentTraces hold traces [first, first + count) of p, clipped to
    // the traces stored. Returns the traces read from the file.
    int Load(CProfile& p, int first, int count);
    // The next Load reads the whole window (the profile changed under it).
    void Invalidate() { m_profile = nullptr; }
    bool holds(const CProfile& p, int first, int count) const;
    int first() const { return m_first; }
    int count() const { return m_count; }

private:
    int loadAll(CProfile& p, int first, int last);
    // Reads [from, to) of p into m_block; the whole traces read.
    int readBlock(const CProfile& p, int from, int to);

    const CProfile* m_profile = nullptr; // compared only, never followed
    int m_samples = 0;
    int m_first = 0;
    int m_count = 0;
    std::vector<std::int16_t> m_block;
};
