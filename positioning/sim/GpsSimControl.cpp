/*
 * Parses the simulator's operator commands and runs them from an epoch-tagged schedule or from
 * lines typed on standard input while the simulator waits between epochs. ApplyGpsSimCommand is
 * the one parser that changes GpsSimOptions. ParseGpsSimSchedule checks each entry against scratch
 * options and sorts the result, option takes the command-line switches, beforeEpoch replays due
 * schedule entries, and waitUntil reads standard input while it sleeps. m_next and m_pending carry
 * state from call to call.
 */
#include "GpsSimControl.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

bool wholeNumber(const std::string& s, int lo, int hi, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The whole string must be consumed and errno catches overflow, so "12abc" and "" fail;
    // leading blanks are skipped by strtol.
    if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

bool number(const std::string& s, double lo, double hi, double& out)
{
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The isfinite check rejects "inf" and "nan", which strtod accepts.
    if (s.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

std::string trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    const auto b = s.find_last_not_of(" \t\r\n");
    // All-blank input gives an empty string.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

bool ApplyGpsSimCommand(const std::string& line, GpsSimOptions& o, std::string& why)
{
    std::istringstream in(line);
    std::string word, arg, extra;
    in >> word >> arg >> extra;
    if (!extra.empty()) {
        why = "one value per command: " + line;
        return false;
    }
    if (word == "silent" || word == "talk") {
        if (!arg.empty()) {
            why = word + " takes no value";
            return false;
        }
        o.silent = word == "silent";
        return true;
    }
    if (word == "quality") {
        // Names are tried before numbers; "rtk" and "fixed" both give 4.
        static const std::pair<const char*, int> names[] = {
            {"rtk", 4}, {"fixed", 4}, {"float", 5}, {"dgps", 2}, {"autonomous", 1}, {"none", 0}};
        for (const auto& [name, q] : names)
            if (arg == name) {
                o.quality = q;
                o.floatEvery = 0; // the operator's word overrides the alternation
                return true;
            }
        int q = 0;
        // Otherwise a number 0..9, e.g. "quality 5".
        if (!wholeNumber(arg, 0, 9, q)) {
            why = "quality takes rtk, float, dgps, autonomous, none or 0..9";
            return false;
        }
        o.quality = q;
        o.floatEvery = 0;
        return true;
    }
    if (word == "satellites") {
        // wholeNumber writes only on success, so a rejected value leaves the count unchanged.
        if (!wholeNumber(arg, 0, 99, o.satellites)) {
            why = "satellites takes 0..99";
            return false;
        }
        return true;
    }
    if (word == "hdop") {
        if (!number(arg, 0.0, 99.9, o.hdop)) {
            why = "hdop takes a number from 0 to 99.9";
            return false;
        }
        return true;
    }
    why = "unknown command: " + line + " (quality, satellites, hdop, silent, talk)";
    return false;
}

bool ParseGpsSimSchedule(const std::string& text, std::vector<std::pair<int, std::string>>& out, std::string& why)
{
    std::vector<std::pair<int, std::string>> items;
    // Each command runs against this scratch copy only to validate it, so one bad entry fails the
    // whole schedule before anything reaches `out`.
    GpsSimOptions check;
    std::istringstream in(text);
    // Entries are split on ';'; an empty entry between two semicolons has no colon and fails.
    for (std::string item; std::getline(in, item, ';');) {
        item = trimmed(item);
        const auto colon = item.find(':');
        int epoch = 0;
        if (colon == std::string::npos || !wholeNumber(trimmed(item.substr(0, colon)), 0, 100000000, epoch)) {
            why = "each entry is EPOCH:COMMAND: " + item;
            return false;
        }
        const std::string command = trimmed(item.substr(colon + 1));
        if (!ApplyGpsSimCommand(command, check, why))
            return false;
        items.emplace_back(epoch, command);
    }
    if (items.empty()) {
        why = "no entry";
        return false;
    }
    // A stable sort keeps entries of the same epoch in written order: "10:silent;3:talk;3:hdop 2"
    // runs talk, then hdop, then silent.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out = std::move(items);
    return true;
}

bool GpsSimControl::option(const std::string& name, const char* value, GpsSimOptions& o, bool& ok, bool& usedValue)
{
    // usedValue tells the caller whether the next argument was consumed; --control takes none.
    usedValue = true;
    std::string why;
    if (name == "--control") {
        usedValue = false;
        m_control = true;
        ok = true;
    } else if (name == "--satellites")
        ok = value && wholeNumber(value, 0, 99, o.satellites);
    else if (name == "--hdop")
        ok = value && number(value, 0.0, 99.9, o.hdop);
    else if (name == "--schedule")
        ok = value && ParseGpsSimSchedule(value, m_schedule, why);
    else
        return false;
    // True means the name was recognised; ok says whether its value was accepted, and a null value
    // gives false.
    return true;
}

void GpsSimControl::beforeEpoch(int epoch, GpsSimOptions& o)
{
    // Applies every pending entry up to this epoch, so a skipped epoch still gets its commands;
    // m_next never moves back.
    for (; m_next < m_schedule.size() && m_schedule[m_next].first <= epoch; ++m_next)
        applyLine(m_schedule[m_next].second, o);
}

void GpsSimControl::applyLine(const std::string& line, GpsSimOptions& o)
{
    const std::string t = trimmed(line);
    // Blank lines and '#' lines are ignored; a rejected command is reported on stderr and leaves o
    // unchanged.
    if (t.empty() || t[0] == '#')
        return;
    std::string why;
    if (!ApplyGpsSimCommand(t, o, why))
        std::fprintf(stderr, "delva-gps-sim: %s\n", why.c_str());
}

void GpsSimControl::waitUntil(std::chrono::steady_clock::time_point until, GpsSimOptions& o)
{
    using Clock = std::chrono::steady_clock;
    // Without --control, or once input has closed, this is a plain sleep.
    if (!m_control || !m_inputOpen) {
        std::this_thread::sleep_until(until);
        return;
    }
    for (auto now = Clock::now(); now < until; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        pollfd p{STDIN_FILENO, POLLIN, 0};
        // At least 1 ms, so poll waits instead of returning at once on a sub-millisecond
        // remainder.
        const int r = ::poll(&p, 1, int(std::max<long long>(1, left)));
        if (r <= 0)
            continue;
        char buf[256];
        // A partial line stays in m_pending across reads and calls until its newline arrives.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            // The controller went away: run on as told last.
            m_inputOpen = false;
            std::this_thread::sleep_until(until);
            return;
        }
        m_pending.append(buf, std::size_t(n));
        // Each complete line takes effect as soon as it arrives, before `until`.
        for (auto nl = m_pending.find('\n'); nl != std::string::npos; nl = m_pending.find('\n')) {
            applyLine(m_pending.substr(0, nl), o);
            m_pending.erase(0, nl + 1);
        }
    }
}
