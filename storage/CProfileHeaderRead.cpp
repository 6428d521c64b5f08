// Reading a profile's header back, and checking and repairing its trace count
// against the trace file.
#include "CProfile.h"

#include "ChannelOrderTable.h"
#include "FileNumbers.h"
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// The header with its LAST TRACE and STOP POSITION lines replaced; every other
// byte stays. False when the header has no LAST TRACE line.
bool patchTraceCount(const std::string& header, std::int32_t traces, double interval, std::string& out)
{
    // Lines are split at '\n', a trailing '\r' is kept per line, and the keys must start the line
    // exactly. Example: traces 1000 and interval 0.05 give "STOP POSITION: 49.950000", since 999 ×
    // 0.05 = 49.95 in "%10.6f".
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
        // Past the last '\n', at goes beyond the size, so a header ending in a line feed gets no
        // extra empty line.
        at = end + 1;
    }
    return found;
}

} // namespace

CProfile::TraceCountCheck CProfile::CheckTraceCount() const
{
    TraceCountCheck c;
    // headerLastTrace comes from the last ReadHeader (-1 when it found no LAST TRACE line).
    c.headerTraces = headerLastTrace;
    struct stat st {};
    // Uses the open descriptor when there is one and otherwise the path. Without samples or a
    // readable size, the stored count stands in and partialBytes stays 0. Example: 5000 bytes at
    // 512 samples gives 4 whole traces and 904 partial bytes.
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
    // With no open file or no sample count there is nothing to check, and ok stays true.
    if (m_fd < 0 || samples <= 0)
        return {};
    const TraceCountCheck c = CheckTraceCount();
    if (c.consistent())
        return {};
    const long long traceBytes = 2LL * samples;
    const long long whole = c.wholeTraces;
    const long long partial = c.partialBytes;
    // When the header already matches the whole traces, only a partial trace can be wrong.
    const bool countAgrees = c.headerTraces == whole;

    bool cut = false;
    if (partial > 0) {
        // A separate writable descriptor is needed because OpenDataFile opens m_fd read-only.
        const int fd = ::open(rd3Path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            cut = ::ftruncate(fd, static_cast<off_t>(whole * traceBytes)) == 0;
            ::close(fd);
        }
    }
    bool corrected = false;
    if (!countAgrees) {
        std::string text, patched;
        // The chain stops at the first step that fails. A header without a LAST TRACE line counts
        // as not corrected, and the .rad is then left unwritten.
        corrected = readWholeFile(radPath, text)
            && patchTraceCount(text, static_cast<std::int32_t>(whole), interval, patched)
            && rewriteSmallFile(radPath, patched);
    }
    // The in-memory counts follow the whole traces on disk whether or not the files could be
    // corrected.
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
    // headerLastTrace is updated only when the .rad was actually rewritten, so a later
    // CheckTraceCount still reports a header that could not be corrected.
    if (!countAgrees && corrected)
        headerLastTrace = tracesStored;
    if (ok)
        *ok = fixedAll;
    return msg;
}

namespace {

// The key must begin the line with matching case. The returned pointer points into line's own
// buffer and is valid only while line is unchanged.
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

// errno is cleared because strtol sets it only on error. out keeps its value when there are no
// digits, the value overflows, or it lies outside int32; text after the digits is ignored.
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

// Starting from the current value means a failed parse, or a value beyond float's range, keeps the
// field as it was.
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
    // Starting from the current configuration keeps it when the header has no CHANNEL
    // CONFIGURATION line.
    std::string configText = configuration;
    std::string line;
    // Flag lines as read (-1: absent); they give back the trigger code.
    std::int32_t distanceFlag = -1, timeFlag = -1, programFlag = -1;
    // Reset so that a header without a LAST TRACE line reports -1.
    headerLastTrace = -1;
    while (in.next(line)) {
        const char* v = nullptr;
        if ((v = afterKey(line, "LAST TRACE:"))) {
            // tracesStored takes the header's count here. OpenDataFile later replaces it with the
            // count taken from the file size.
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
            // A signal position outside 0..65535 is ignored, and the previous value is kept.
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
    // Derived only when the header gave zero. Example: frequency 1000 with 1 step gives 1 / 1000 =
    // 0.001.
    if (systemCalibration == 0 && frequencySteps != 0 && frequency != 0)
        systemCalibration = 1.0 / (static_cast<double>(frequency) * frequencySteps);
    if (timeInterval != 0) {
        interval = timeInterval;
        triggerMode = 1;
    }
    // When both intervals are non-zero, the distance interval wins and the trigger mode is 0.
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
    // Truncated to kChannelNameMax characters.
    configuration = configText.substr(0, kChannelNameMax);
    return 0;
}
