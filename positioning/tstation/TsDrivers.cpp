/*
 * Reads one measurement from a Geodimeter, Leica or Topcon total station over a SerialLink. Each
 * read waits for a first byte, clears the record, then polls readAvailable until its parser gets a
 * complete reply or the poll count runs out. A good reply gets the PC time stamped. The parsers
 * share number() for locale-free decimals and reject a reply whose X, Y and Z are all zero.
 */
#include "TsDrivers.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

namespace {
void pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A decimal number at [p, e) after optional blanks and sign; the end of the
// number, or null when there is none. Locale-independent.
const char* number(const char* p, const char* e, double& v)
{
    while (p < e && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < e && *p == '+')
        ++p;
    // from_chars does not accept a leading '+', hence the skip above; infinities and NaN count as
    // no number.
    const auto res = std::from_chars(p, e, v);
    if (res.ec != std::errc() || !std::isfinite(v))
        return nullptr;
    return res.ptr;
}

// The whole field as a number; 0 when empty or not a number.
double fieldValue(const std::string& f)
{
    double v = 0;
    if (!number(f.data(), f.data() + f.size(), v))
        return 0;
    return v;
}

void stampPcTime(TsRecord& r)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // When localtime_r fails, the PC time stays as cleared.
    if (localtime_r(&now, &tm)) {
        r.pcHour = std::int16_t(tm.tm_hour);
        r.pcMinute = std::int16_t(tm.tm_min);
        r.pcSecond = std::int16_t(tm.tm_sec);
    }
}

bool anyNonZero(const TsRecord& r) { return r.x != 0 || r.y != 0 || r.z != 0; }

// Clears the coordinates and times before a read.
void clearRecord(TsRecord& r) { r = TsRecord{}; }
} // namespace

// ------------------------------------------------------------- Geodimeter

int parseGeodimeter(const std::string& text, TsRecord& r)
{
    const char* p = text.data();
    const char* e = p + text.size();
    double v[3] = {};
    static constexpr const char* kLabels[3] = {"37=", "38=", "39="};
    // "37=" at positions 3..5; each later label after the two characters
    // that end the previous value.
    const char* at = p + 3;
    for (int i = 0; i < 3; ++i) {
        if (e - at < 3 || std::string_view(at, 3) != kLabels[i])
            return tsresult::BadReply;
        const char* end = number(at + 3, e, v[i]);
        if (!end)
            return tsresult::BadReply;
        // Skips the two line-end characters after each value: for "0" CR LF "37=1.000" CR LF
        // "38=2.000" CR LF "39=3.000" CR LF ">", the labels start at 3, 13 and 23.
        at = end + 2;
    }
    r.x = v[0];
    r.y = v[1];
    r.z = v[2];
    return anyNonZero(r) ? tsresult::Ok : tsresult::BadReply;
}

int CGDM600::read(SerialLink& port, TsRecord& r, int waitMs)
{
    if (!port.waitForData(waitMs))
        return tsresult::NoByte;
    clearRecord(r);
    std::string text;
    for (int poll = 0; poll < 10; ++poll) {
        port.readAvailable(text);
        // A reply counts as whole once it is over 29 characters and ends with '>'; otherwise
        // polling goes on, 10 times at most.
        if (text.size() > 29 && text.back() == '>') {
            const int code = parseGeodimeter(text, r);
            if (code == tsresult::Ok)
                stampPcTime(r);
            return code;
        }
        pause(pollMs);
    }
    return tsresult::Incomplete;
}

// ------------------------------------------------------------- Leica

int parseLeicaGga(const std::string& text, TsRecord& r)
{
    const std::size_t star = text.find('*');
    if (star == std::string::npos)
        return tsresult::TooLong;
    // Fields of this sentence only: what follows the checksum is another one.
    std::string fields[10];
    int n = 0;
    // Splits on commas up to the '*', into at most 10 fields; field 1 is the time, 2 and 4 are X
    // and Y, 9 is Z.
    for (std::size_t i = 0; i < star && n < 10; ++i) {
        if (text[i] == ',')
            ++n;
        else if (n < 10)
            fields[n] += text[i];
    }
    const double t = fieldValue(fields[1]);
    // Example: time 123456.78 gives hour 12, minute 34, second 56; the added 0.001 keeps a value
    // stored a hair under a whole second from truncating one lower.
    const double m = t + 0.001;
    r.hour = std::int16_t(std::fmod(std::trunc(m / 10000), 32768));
    r.minute = std::int16_t(std::fmod(std::trunc(m / 100), 100));
    r.second = std::int16_t(std::fmod(std::trunc(m), 100));
    r.millisecond = std::int16_t(std::trunc((t - std::trunc(t)) * 1000));
    r.x = fieldValue(fields[2]);
    r.y = fieldValue(fields[4]);
    r.z = fieldValue(fields[9]);
    return anyNonZero(r) ? tsresult::Ok : tsresult::BadReply;
}

int CLeica_1205P::read(SerialLink& port, TsRecord& r, int waitMs)
{
    if (!port.waitForData(waitMs))
        return tsresult::NoByte;
    clearRecord(r);
    std::string text;
    bool found = false;
    for (int poll = 0; poll < 10 && !found; ++poll) {
        port.readAvailable(text);
        // Drop what cannot start a GGA sentence.
        while (!text.empty()) {
            // Bytes before a '$' go one at a time, a '$' sentence whose characters 3 to 5 are not
            // GGA loses its first six, and a '$' with fewer than six characters waits for more.
            if (text[0] != '$')
                text.erase(0, 1);
            else if (text.size() < 6)
                break;
            else if (text.compare(3, 3, "GGA") != 0)
                text.erase(0, 6);
            else {
                found = true;
                break;
            }
        }
        if (!found)
            pause(pollMs);
    }
    if (!found)
        return tsresult::Incomplete;
    // Once a GGA start is found, up to 10 more polls wait for the '*'.
    for (int poll = 0; poll < 10 && text.find('*') == std::string::npos; ++poll) {
        pause(pollMs);
        port.readAvailable(text);
    }
    const std::size_t star = text.find('*');
    if (star == std::string::npos)
        return tsresult::TooLong;
    // One more read picks up the bytes after the '*'; the parser ignores them.
    port.readAvailable(text);
    const int code = parseLeicaGga(text, r);
    if (code == tsresult::Ok)
        stampPcTime(r);
    return code;
}

// ------------------------------------------------------------- Topcon

int parseTopcon(const std::string& reply, TsRecord& r)
{
    const char* p = reply.data();
    const char* e = p + reply.size();
    const char* at = p;
    for (int i = 0; i < 7; ++i) {
        // All seven commas must lie in the first 80 characters.
        const char* lim = std::min(e, p + 80);
        while (at < lim && *at != ',')
            ++at;
        if (at >= lim)
            return tsresult::BadReply;
        ++at;
    }
    double v[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char* end = number(at, e, v[i]);
        if (!end)
            return tsresult::BadReply;
        while (end < e && (*end == ' ' || *end == '\t'))
            ++end;
        // X and Y must be followed by a comma and Z by a comma or CR, with blanks allowed before
        // either.
        const bool sep = end < e && (*end == ',' || (i == 2 && *end == '\r'));
        if (!sep)
            return tsresult::BadReply;
        at = end + 1;
    }
    r.x = v[0];
    r.y = v[1];
    r.z = v[2];
    return anyNonZero(r) ? tsresult::Ok : tsresult::BadReply;
}

void CTopcon::Start(SerialLink& port)
{
    // Sends the three start commands, pausing 10, 20 and 10 ms after them.
    for (int i = 0; i < 3; ++i) {
        port.write(kStart[i]);
        pause(kStartPauseMs[i]);
    }
}

void CTopcon::Quit(SerialLink& port) { port.write(kQuit); }

int CTopcon::read(SerialLink& port, TsRecord& r, int waitMs)
{
    if (!port.waitForData(waitMs))
        return tsresult::NoByte;
    clearRecord(r);
    constexpr std::size_t kMax = 299;
    std::string collected, reply, chunk;
    for (int poll = 0; poll < 20; ++poll) {
        chunk.clear();
        port.readAvailable(chunk);
        // Until "Ei " is seen, bytes collect and are searched for it; from then on the reply grows
        // from "Ei " and later chunks go only there.
        if (reply.empty()) {
            if (collected.size() + chunk.size() > kMax)
                return tsresult::TooLong;
            collected += chunk;
            const auto ei = collected.find("Ei ");
            if (ei != std::string::npos)
                reply = collected.substr(ei);
        } else {
            if (reply.size() + chunk.size() > kMax)
                return tsresult::TooLong;
            reply += chunk;
        }
        // E200 is looked for only in the bytes collected before a reply began.
        if (collected.size() > 3 && collected.find("E200") != std::string::npos)
            return tsresult::TopconE200;
        const auto crlf = reply.find("\r\n");
        // At least 60 characters and a CR LF make a whole reply; the parser gets it up to and
        // including the CR LF.
        if (reply.size() >= 60 && crlf != std::string::npos) {
            const int code = parseTopcon(reply.substr(0, crlf + 2), r);
            if (code == tsresult::Ok)
                stampPcTime(r);
            return code;
        }
        pause(pollMs);
    }
    return tsresult::Incomplete;
}
