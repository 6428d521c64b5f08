#include "CProfile.h"

#include "ChannelOrderTable.h"
#include "FileNumbers.h"
#include "ParameterFile.h"
#include "TextFile.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
    buffer = std::make_unique<CMeaBuf>(samples);
}

CProfile::~CProfile() { CloseDataFile(); }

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
    m_fd = ::open(rd3Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd < 0 ? 5 : 0;
}

int CProfile::OpenDataFile()
{
    CloseDataFile();
    m_fd = ::open(rd3Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return 5;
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

namespace {
// The header with its LAST TRACE and STOP POSITION lines replaced; every other
// byte stays. False when the header has no LAST TRACE line.
bool patchTraceCount(const std::string& header, std::int32_t traces, double interval, std::string& out)
{
    out.clear();
    bool found = false;
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t end = header.find('\n', at);
        const bool hasLf = end != std::string::npos;
        if (!hasLf)
            end = header.size();
        std::string line = header.substr(at, end - at);
        const bool hasCr = !line.empty() && line.back() == '\r';
        if (hasCr)
            line.pop_back();
        if (line.rfind("LAST TRACE:", 0) == 0) {
            line = filenum::format("LAST TRACE:%d", traces);
            found = true;
        } else if (line.rfind("STOP POSITION:", 0) == 0) {
            line = filenum::format("STOP POSITION:%10.6f", traces > 0 ? (traces - 1) * interval : 0.0);
        }
        out += line;
        if (hasCr)
            out += '\r';
        if (hasLf)
            out += '\n';
        at = end + 1;
    }
    return found;
}

} // namespace

CProfile::TraceCountCheck CProfile::CheckTraceCount() const
{
    TraceCountCheck c;
    c.headerTraces = headerLastTrace;
    struct stat st {};
    if (samples <= 0 || (m_fd >= 0 ? ::fstat(m_fd, &st) : ::stat(rd3Path.c_str(), &st)) != 0) {
        c.wholeTraces = tracesStored;
        return c;
    }
    const long long traceBytes = 2LL * samples;
    c.wholeTraces = std::min<long long>(st.st_size / traceBytes, INT32_MAX);
    c.partialBytes = st.st_size - c.wholeTraces * traceBytes;
    return c;
}

std::string CProfile::TraceCountText(const TraceCountCheck& c) const
{
    std::string msg = fs::path(radPath).filename().string() + ": ";
    msg += c.headerTraces >= 0 ? "header says " + std::to_string(c.headerTraces) + " traces"
                               : std::string("header has no LAST TRACE line");
    msg += ", the trace file holds " + std::to_string(c.wholeTraces) + " whole traces";
    if (c.partialBytes > 0)
        msg += " and " + std::to_string(c.partialBytes) + " bytes of a partial trace";
    return msg;
}

std::string CProfile::RepairTraceCount(bool* ok)
{
    if (ok)
        *ok = true;
    if (m_fd < 0 || samples <= 0)
        return {};
    const TraceCountCheck c = CheckTraceCount();
    if (c.consistent())
        return {};
    const long long traceBytes = 2LL * samples;
    const long long whole = c.wholeTraces;
    const long long partial = c.partialBytes;
    const bool countAgrees = c.headerTraces == whole;

    bool cut = false;
    if (partial > 0) {
        const int fd = ::open(rd3Path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            cut = ::ftruncate(fd, static_cast<off_t>(whole * traceBytes)) == 0;
            ::close(fd);
        }
    }
    bool corrected = false;
    if (!countAgrees) {
        std::string text, patched;
        corrected = readWholeFile(radPath, text)
            && patchTraceCount(text, static_cast<std::int32_t>(whole), interval, patched)
            && rewriteSmallFile(radPath, patched);
    }
    tracesStored = static_cast<std::int32_t>(whole);
    tracesReceived = tracesStored;

    std::string msg = TraceCountText(c);
    const bool fixedAll = (partial == 0 || cut) && (countAgrees || corrected);
    if (fixedAll) {
        if (partial > 0 && !countAgrees)
            msg += "; the partial trace was cut off and the header was corrected.";
        else if (partial > 0)
            msg += "; the partial trace was cut off.";
        else
            msg += "; the header was corrected.";
    } else {
        msg += "; the whole traces are used, the files could not be corrected.";
    }
    if (!countAgrees && corrected)
        headerLastTrace = tracesStored;
    if (ok)
        *ok = fixedAll;
    return msg;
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
        const int whole = int(done / bytes);
        for (int i = 0; i < whole; ++i)
            AppendRecent(traces[stored + i]);
        stored += whole;
        tracesStored += whole;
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

namespace {
// Header values are single lines: a line break inside an operator text would
// start a line of its own and could pose as any key.
std::string oneLine(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return out;
}
} // namespace

std::string CProfile::headerText(int mode, const ChannelOrderTable* order)
{
    if (systemCalibration != 0 && frequencySteps != 0)
        frequency = static_cast<float>(1.0 / (frequencySteps * systemCalibration));

    const bool combined = mode == HeaderCombined;
    const int code = triggerCode;
    const bool timeBit = (code & 0x80) != 0 && code != 255;
    const unsigned signalPosition = parameterSet ? parameterSet->signalPosition
                                    : headerSignalPosition >= 0 ? static_cast<unsigned>(headerSignalPosition)
                                                                : 0u;

    std::vector<int> listed;
    if (combined && order) {
        for (int i = 0; i < order->channelCount(); ++i)
            if (order->rows[i].processing == 1)
                listed.push_back(i);
    }

    TextWriter w;
    w.printf("SAMPLES:%d\n", samples);
    w.printf("FREQUENCY:%11.6f\n", static_cast<double>(frequency));
    w.printf("FREQUENCY STEPS:%d\n", frequencySteps);
    if (combined) {
        w.printf("SIGNAL POSITION:\n");
        w.printf("RAW SIGNAL POSITION:\n");
    } else {
        w.printf("SIGNAL POSITION:%d\n", signalPosition);
        w.printf("RAW SIGNAL POSITION:%d\n", signalPosition);
    }
    w.printf("DISTANCE FLAG:%d\n", code < 253 ? 1 : 0);
    w.printf("TIME FLAG:%d\n", code & 128);
    w.printf("PROGRAM FLAG:%d\n", code == 255 ? 1 : 0);
    w.printf("EXTERNAL FLAG:%d\n", 0);
    w.printf("TIME INTERVAL:%9.6f\n", timeBit ? interval : 0.0);
    w.printf("DISTANCE INTERVAL:%9.6f\n", timeBit ? 0.0 : interval);
    w.printf("OPERATOR:%s\n", oneLine(info.operatorName).c_str());
    w.printf("CUSTOMER:%s\n", oneLine(info.customer).c_str());
    w.printf("SITE:%s\n", oneLine(info.site).c_str());
    w.printf("ANTENNAS:%s\n", oneLine(antennaName.substr(0, kAntennaNameMax)).c_str());
    w.printf("ANTENNA ORIENTATION:NOT VALID FIELD\n");
    w.printf("ANTENNA SEPARATION:%9.6f\n", static_cast<double>(antennaSeparation));
    w.printf("COMMENT:%s\n", oneLine(info.comment).c_str());
    w.printf("TIMEWINDOW:%9.6f\n", frequencySteps * systemCalibration * samples * 1000.0);
    w.printf("STACKS:%d\n", stacks);
    // 0 stacks (never in a valid parameter set) gives 0, like 1 stack.
    w.printf("STACK EXPONENT:%d\n", stackExponent(static_cast<std::uint16_t>(stacks)));
    w.printf("STACKING TIME:0.048000\n");
    const long long last = combined ? static_cast<long long>(tracesStored) * static_cast<long long>(listed.size())
                                    : tracesStored;
    w.printf("LAST TRACE:%lld\n", last);
    w.printf("STOP POSITION:%10.6f\n", tracesStored > 0 ? (tracesStored - 1) * interval : 0.0);
    w.printf("SYSTEM CALIBRATION:%12.10f\n", systemCalibration);
    w.printf("START POSITION:0.000000\n");
    w.printf("SHORT FLAG:1\n");
    w.printf("INTERMEDIATE FLAG:0\n");
    w.printf("LONG FLAG:0\n");
    w.printf("PREPROCESSING:0\n");
    w.printf("HIGH:0\n");
    w.printf("LOW:0\n");
    w.printf("FIXED INCREMENT:0.300000\n");
    w.printf("FIXED MOVES UP:0\n");
    w.printf("FIXED MOVES DOWN:1\n");
    w.printf("FIXED POSITION:0.000000\n");
    if (code == 255)
        w.printf("WHEEL CALIBRATION:1.00\n");
    else if (code & 0x80)
        w.printf("WHEEL CALIBRATION:0.00\n");
    else
        w.printf("WHEEL CALIBRATION:%12.10f\n", wheelCalibration);
    w.printf("POSITIVE DIRECTION:1\n");

    if (!combined) {
        w.printf("CHANNELS:%d\n", channels);
        w.printf("CHANNEL CONFIGURATION:%s\n", oneLine(configuration).c_str());
    } else {
        w.printf("NUMBER_OF_CH:%d\n", static_cast<int>(listed.size()));
        w.printf("CH_X_OFFSETS:");
        for (int i : listed)
            w.printf("%.3f ", static_cast<double>(order->rows[i].xShift));
        w.printf("\n");
        w.printf("CH_Y_OFFSETS:");
        for (int i : listed)
            w.printf("%.3f ", static_cast<double>(order->rows[i].yShift));
        w.printf("\n");
        w.printf("UNITS:m\n");
        const std::time_t now = std::time(nullptr);
        std::tm tmv {};
        localtime_r(&now, &tmv);
        w.printf("DATE:%4d-%02d-%02d\n", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
        w.printf("TIME:%02d:%02d\n", tmv.tm_hour, tmv.tm_min);
    }
    return w.text();
}

int CProfile::WriteHeader(int mode, const ChannelOrderTable* order)
{
    // Without the order a combined header could only claim zero channels for
    // a file that holds traces.
    if (mode == HeaderCombined && !order)
        return 6;
    const std::string text = headerText(mode, order);
    // Written beside and renamed over the old header, so a full disk never
    // leaves a profile with a half header; where no new file fits, the old
    // one is rewritten in its own space.
    return rewriteSmallFile(radPath, text) ? 0 : 6;
}

namespace {

const char* afterKey(const std::string& line, const char* key)
{
    const std::size_t n = std::strlen(key);
    if (line.compare(0, n, key) != 0)
        return nullptr;
    const char* v = line.c_str() + n;
    while (*v == ' ' || *v == '\t')
        ++v;
    return v;
}

void parseInt(const char* v, std::int32_t& out)
{
    errno = 0;
    char* end = nullptr;
    const long x = std::strtol(v, &end, 10);
    if (end != v && errno != ERANGE && x >= INT32_MIN && x <= INT32_MAX)
        out = static_cast<std::int32_t>(x);
}

void parseDouble(const char* v, double& out)
{
    char* end = nullptr;
    const double x = filenum::strtod(v, &end);
    if (end != v && std::isfinite(x))
        out = x;
}

void parseFloat(const char* v, float& out)
{
    double d = out;
    parseDouble(v, d);
    if (std::fabs(d) <= 3.4e38)
        out = static_cast<float>(d);
}

} // namespace

int CProfile::ReadHeader()
{
    TextLineReader in(radPath, kHeaderLineMax);
    if (!in.isOpen())
        return 5;
    double timeInterval = 0.0;
    double distanceInterval = 0.0;
    std::string antennaText;
    std::string configText = configuration;
    std::string line;
    // Flag lines as read (-1: absent); they give back the trigger code.
    std::int32_t distanceFlag = -1, timeFlag = -1, programFlag = -1;
    headerLastTrace = -1;
    while (in.next(line)) {
        const char* v = nullptr;
        if ((v = afterKey(line, "LAST TRACE:"))) {
            parseInt(v, tracesStored);
            headerLastTrace = tracesStored;
        } else if ((v = afterKey(line, "DISTANCE FLAG:")))
            parseInt(v, distanceFlag);
        else if ((v = afterKey(line, "TIME FLAG:")))
            parseInt(v, timeFlag);
        else if ((v = afterKey(line, "PROGRAM FLAG:")))
            parseInt(v, programFlag);
        else if ((v = afterKey(line, "SIGNAL POSITION:"))) {
            std::int32_t sp = -1;
            parseInt(v, sp);
            if (sp >= 0 && sp <= 65535)
                headerSignalPosition = sp;
        } else if ((v = afterKey(line, "OPERATOR:")))
            info.operatorName = v;
        else if ((v = afterKey(line, "CUSTOMER:")))
            info.customer = v;
        else if ((v = afterKey(line, "SITE:")))
            info.site = v;
        else if ((v = afterKey(line, "COMMENT:")))
            info.comment = v;
        else if ((v = afterKey(line, "SAMPLES:")))
            parseInt(v, samples);
        else if ((v = afterKey(line, "FREQUENCY STEPS:")))
            parseInt(v, frequencySteps);
        else if ((v = afterKey(line, "STACKS:")))
            parseInt(v, stacks);
        else if ((v = afterKey(line, "SYSTEM CALIBRATION:")))
            parseDouble(v, systemCalibration);
        else if ((v = afterKey(line, "TIME INTERVAL:")))
            parseDouble(v, timeInterval);
        else if ((v = afterKey(line, "DISTANCE INTERVAL:")))
            parseDouble(v, distanceInterval);
        else if ((v = afterKey(line, "FREQUENCY:")))
            parseFloat(v, frequency);
        else if ((v = afterKey(line, "ANTENNA SEPARATION:")))
            parseFloat(v, antennaSeparation);
        else if ((v = afterKey(line, "ANTENNAS:")))
            antennaText = std::string(v).substr(0, 255);
        else if ((v = afterKey(line, "CHANNELS:")))
            parseInt(v, channels);
        else if ((v = afterKey(line, "CHANNEL CONFIGURATION:")))
            configText = v;
        else if ((v = afterKey(line, "WHEEL CALIBRATION:")))
            parseDouble(v, wheelCalibration);
    }
    tracesReceived = tracesStored;
    antennaName = antennaText.substr(0, kAntennaNameMax);
    if (systemCalibration == 0 && frequencySteps != 0 && frequency != 0)
        systemCalibration = 1.0 / (static_cast<double>(frequency) * frequencySteps);
    if (timeInterval != 0) {
        interval = timeInterval;
        triggerMode = 1;
    }
    if (distanceInterval != 0) {
        interval = distanceInterval;
        triggerMode = 0;
    }
    // One code of each group that writes the same flag, interval and wheel
    // calibration lines.
    if (programFlag == 1)
        triggerCode = 255;
    else if (distanceFlag == 0)
        triggerCode = 253;
    else if (timeFlag > 0)
        triggerCode = 128;
    else if (distanceFlag > 0 || timeFlag == 0 || programFlag == 0)
        triggerCode = 0;
    else if (timeInterval != 0 && distanceInterval == 0)
        triggerCode = 128; // no flag lines: the intervals tell
    configuration = configText.substr(0, kChannelNameMax);
    return 0;
}

int CProfile::LoadWindow(int first, int last)
{
    recentTraces.clear();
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
        if (recentTraces.size() > static_cast<std::size_t>(kMaxRecentTraces))
            recentTraces.pop_front();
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
    return static_cast<int>(got / bytes);
}

void CProfile::CopyWindow(std::int16_t* destination, int first, int count) const
{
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
