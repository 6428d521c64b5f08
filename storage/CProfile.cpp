// The trace file PROFILE_Annn.rd3: creating and opening it, storing traces
// whole, and reading windows of traces back.
#include "CProfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A non-empty path names the files. An existing "_A…" suffix is replaced by this channel's index,
// and the ring gets the default slot count.
CProfile::CProfile(int index, const std::string& path, int n)
    : channelIndex(index)
    , samples(n)
{
    if (!path.empty()) {
        MakeChannelNames(path, true);
        MakeHeaderPath();
    }
    buffer = std::make_unique<CMeaBuf>(samples);
}

CProfile::CProfile(const CProfile& t)
    : rd3Path(t.rd3Path)
    , radPath(t.radPath)
    , channelIndex(t.channelIndex)
    , samples(t.samples)
    , tracesStored(t.tracesStored)
    , tracesReceived(t.tracesReceived)
    , fillerTraces(0)
    , frequencySteps(t.frequencySteps)
    , stacks(t.stacks)
    , channels(t.channels)
    , systemCalibration(t.systemCalibration)
    , interval(t.interval)
    , wheelCalibration(t.wheelCalibration)
    , frequency(t.frequency)
    , antennaSeparation(t.antennaSeparation)
    , antennaName(t.antennaName)
    , triggerMode(t.triggerMode)
    , parameterSet(t.parameterSet)
    , triggerCode(t.triggerCode)
    , info(t.info)
    , headerSignalPosition(t.headerSignalPosition)
{
    // Only the listed fields are copied. configuration, baseName, recentTraces and headerLastTrace
    // start at their defaults, and m_fd stays -1, so the copy has no file open and an empty ring
    // of its own.
    buffer = std::make_unique<CMeaBuf>(samples);
}

CProfile::~CProfile() { CloseDataFile(); }

// Example: path "/d/LINE_A001.rd3" with channelIndex 3 gives stem "LINE_A001", which strip cuts at
// the last "_A" to "LINE". baseName is then "LINE_A003" and rd3Path is "/d/LINE_A003.rd3".
void CProfile::MakeChannelNames(const std::string& path, bool strip)
{
    const fs::path p(path);
    std::string name = p.stem().string();
    if (strip) {
        const auto a = name.rfind("_A");
        if (a != std::string::npos)
            name.resize(a);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_A%03d", channelIndex);
    baseName = name + suffix;
    rd3Path = (p.parent_path() / (baseName + ".rd3")).string();
}

void CProfile::MakeHeaderPath()
{
    radPath = fs::path(rd3Path).replace_extension(".rad").string();
}

int CProfile::CreateDataFile()
{
    CloseDataFile();
    // O_TRUNC empties any existing file of that name, so a new profile always starts at zero
    // traces.
    m_fd = ::open(rd3Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd < 0 ? 5 : 0;
}

int CProfile::OpenDataFile()
{
    CloseDataFile();
    m_fd = ::open(rd3Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return 5;
    // ReadHeader's result is ignored here, and it may update samples before the division below.
    // The trace count is then taken from the file size and replaces LAST TRACE, which survives
    // only in headerLastTrace. Example: 10,240,000 bytes at 512 samples gives 10,240,000 / 2 / 512
    // = 10000 traces, and a trailing partial trace is not counted.
    ReadHeader();
    if (samples > 0) {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0) {
            const long long n = static_cast<long long>(st.st_size) / 2 / samples;
            tracesStored = static_cast<std::int32_t>(std::min<long long>(n, INT32_MAX));
            tracesReceived = tracesStored;
        }
    }
    return 0;
}

int CProfile::WriteTrace(const std::int16_t* data)
{
    if (m_fd < 0 || samples <= 0)
        return -2;
    // Where this trace starts: a write that fails part way is cut back to it,
    // so readers that count traces from the file size never see half a trace.
    const off_t before = ::lseek(m_fd, 0, SEEK_CUR);
    const auto fail = [&] {
        if (before >= 0 && ::ftruncate(m_fd, before) == 0)
            ::lseek(m_fd, before, SEEK_SET);
        return -2;
    };
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t left = static_cast<std::size_t>(samples) * 2;
    while (left > 0) {
        // write may store fewer bytes than asked, so the loop resumes at the rest. An interrupted
        // call is retried, and a zero-byte write counts as a failure so the loop cannot spin.
        const ssize_t w = ::write(m_fd, p, left);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return fail();
        }
        if (w == 0)
            return fail();
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    return 0;
}

int CProfile::StoreTrace(const CTrace& trace)
{
    const int r = WriteTrace(trace.data());
    if (r != 0)
        return r;
    AppendRecent(trace);
    ++tracesStored;
    return 0;
}

int CProfile::StoreTraces(const CTrace* traces, int count)
{
    if (m_fd < 0 || samples <= 0 || count <= 0)
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(samples) * 2;
    // The batch's start offset lets a failure cut the file back to the last whole trace written.
    const off_t start = ::lseek(m_fd, 0, SEEK_CUR);
    int stored = 0;
    bool failed = false;
    while (stored < count && !failed) {
        // One writev for up to 1024 traces; a short write resumes inside it.
        constexpr int kIovMax = 1024; // the kernel's limit per call
        iovec iov[kIovMax];
        const int n = std::min(count - stored, kIovMax);
        for (int i = 0; i < n; ++i)
            iov[i] = {const_cast<std::int16_t*>(traces[stored + i].data()), bytes};
        iovec* cur = iov;
        int left = n;
        std::size_t done = 0;
        while (left > 0) {
            const ssize_t w = ::writev(m_fd, cur, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                failed = true;
                break;
            }
            done += std::size_t(w);
            std::size_t adv = std::size_t(w);
            // Skips the vectors written in full and advances into the first one written in part.
            // Example: 1024-byte traces and a 2500-byte return skip two vectors (2048 bytes),
            // leaving 452 bytes done in the third, whose base moves by 452 and whose length drops
            // to 572.
            while (left > 0 && adv >= cur->iov_len) {
                adv -= cur->iov_len;
                ++cur;
                --left;
            }
            if (left > 0) {
                cur->iov_base = static_cast<char*>(cur->iov_base) + adv;
                cur->iov_len -= adv;
            }
        }
        // Only whole traces are counted and shown in the view. Without a failure, done equals n ×
        // bytes.
        const int whole = int(done / bytes);
        for (int i = 0; i < whole; ++i)
            AppendRecent(traces[stored + i]);
        stored += whole;
        tracesStored += whole;
        // Truncation is needed only when the failure left bytes of a partial trace; a failure on a
        // trace boundary leaves nothing to cut. A failure also ends the outer loop.
        if (failed && done % bytes != 0 && start >= 0) {
            // Cut the partial trace off again.
            const off_t keep = start + off_t(stored) * off_t(bytes);
            if (::ftruncate(m_fd, keep) == 0)
                ::lseek(m_fd, keep, SEEK_SET);
        }
    }
    return stored;
}

void CProfile::CloseDataFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int CProfile::LoadWindow(int first, int last)
{
    recentTraces.clear();
    // recentTraces is cleared first, so invalid arguments or no open file leave it empty. The
    // return value is always 0.
    if (m_fd < 0 || samples <= 0 || first < 0 || last <= first)
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(samples) * 2;
    off_t offset = static_cast<off_t>(bytes) * first;
    for (int k = first; k < last; ++k) {
        CTrace t(samples);
        const ssize_t got = ::pread(m_fd, t.data(), bytes, offset);
        if (got <= 0)
            break;
        // A short last trace keeps its tail zeroed rather than undefined.
        if (static_cast<std::size_t>(got) < bytes)
            std::memset(reinterpret_cast<char*>(t.data()) + got, 0, bytes - static_cast<std::size_t>(got));
        offset += got;
        recentTraces.push_back(std::move(t));
        // A window longer than 3000 traces keeps only its last 3000.
        if (recentTraces.size() > static_cast<std::size_t>(kMaxRecentTraces))
            recentTraces.pop_front();
        // A short read means the end of the file: the zero-padded trace is kept and reading stops.
        // A read of zero bytes also ends the loop.
        if (static_cast<std::size_t>(got) < bytes)
            break;
    }
    return 0;
}

int CProfile::ReadTraces(int first, int count, std::int16_t* destination) const
{
    if (m_fd < 0 || samples <= 0 || first < 0 || count <= 0)
        return 0;
    const std::size_t bytes = static_cast<std::size_t>(samples) * 2;
    const std::size_t want = bytes * static_cast<std::size_t>(count);
    const off_t offset = static_cast<off_t>(bytes) * first;
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(m_fd, reinterpret_cast<char*>(destination) + got, want - got,
                                  offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Example: count 4 with 512 samples asks for 4096 bytes. If the file yields only 3000, then
    // 3000 / 1024 = 2 whole traces are reported, although destination also holds the partial bytes
    // after them.
    return static_cast<int>(got / bytes);
}

void CProfile::CopyWindow(std::int16_t* destination, int first, int count) const
{
    // Indices refer to positions in recentTraces, and trace i goes to row i − first of
    // destination. Rows for negative indices or past the end of the deque are left untouched, and
    // so are the values beyond a shorter trace's own sample count.
    for (int i = std::max(first, 0); i < first + count; ++i) {
        if (i >= static_cast<int>(recentTraces.size()))
            break;
        const CTrace& t = recentTraces[static_cast<std::size_t>(i)];
        const int n = std::min(t.samples, samples);
        std::memcpy(destination + static_cast<std::ptrdiff_t>(i - first) * samples, t.data(),
                    sizeof(std::int16_t) * static_cast<std::size_t>(n));
    }
}

void CProfile::AppendRecent(const CTrace& trace)
{
    if (recentTraces.size() >= static_cast<std::size_t>(kMaxRecentTraces)) {
        // Reuse the oldest trace's storage: no allocation once the queue is full.
        CTrace oldest = std::move(recentTraces.front());
        recentTraces.pop_front();
        oldest = trace;
        recentTraces.push_back(std::move(oldest));
        return;
    }
    recentTraces.push_back(trace);
}
