#include "SimulatorControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {
bool toInt(const std::string& s, long& v)
{
    try {
        std::size_t used = 0;
        // Base 0 accepts 0x hex and leading-0 octal as well as decimal, so 0x1F and 31 both give
        // 31.
        v = std::stol(s, &used, 0);
        return used == s.size();
    } catch (...) {
        return false;
    }
}
bool toDouble(const std::string& s, double& v)
{
    try {
        std::size_t used = 0;
        v = std::stod(s, &used);
        // Infinities and NaN are refused, as are partial parses such as 1.5m.
        return used == s.size() && std::isfinite(v);
    } catch (...) {
        return false;
    }
}
} // namespace

bool SimulatorControl::apply(const std::string& line, std::string& answer)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    answer = "ok";
    // A blank line answers ok and keeps the input loop going.
    if (w.empty())
        return true;
    // A missing or non-integer word gives the default, so 'fault lose x' injects once.
    auto arg = [&](std::size_t i, long def) {
        long v = def;
        if (i < w.size() && !toInt(w[i], v))
            v = def;
        return v;
    };
    // Each branch below also checks the word count. A count it does not accept falls through to
    // the unknown-command answer, as 'press' alone does.
    const std::string& c = w[0];
    if (c == "quit" || c == "exit")
        return false;
    if (c == "help") {
        answer = "press start|stop|marker; wheel SPEED [CPM]; fault lose|repeat|reorder|short|lose-number [N]; "
                 "fault module M [12|212] [W3]; fault slow MS; fault stop-late MS; "
                 "fault flat|saturate|noise|heal CH; fault clear; silent on|off; "
                 "firmware 0xHEX; timebase US; status; quit";
    } else if (c == "press" && w.size() == 2) {
        if (w[1] == "start")
            m_sim.pressStart();
        else if (w[1] == "stop")
            m_sim.pressStop();
        else if (w[1] == "marker")
            m_sim.pressMarker();
        else
            answer = "error: unknown button '" + w[1] + "'";
    } else if (c == "wheel" && w.size() >= 2) {
        double v = 0, cpm = 0;
        if (!toDouble(w[1], v) || (w.size() > 2 && (!toDouble(w[2], cpm) || cpm <= 0)))
            answer = "error: wheel SPEED [COUNTS_PER_METRE]";
        else {
            m_sim.setWheelSpeed(v);
            if (w.size() > 2)
                m_sim.setCountsPerMetre(cpm);
            // The speed is stored either way; this answer only warns that a loaded scene moves the
            // wheel instead.
            if (m_sim.hasSurvey())
                answer = "ok (the scene's walk turns the wheel; the speed applies without a scene)";
        }
    } else if (c == "silent" && w.size() == 2) {
        // Any word other than 'on' turns silence off.
        m_sim.setSilent(w[1] == "on");
    } else if (c == "fault" && w.size() >= 2) {
        // For 'fault module', words 2 to 4 are MODULE, the code (default 12) and WORD3 (default
        // 0). inject receives WORD3 first, then MODULE, then the code.
        const std::string& f = w[1];
        // The count defaults to 1 and is clamped to 0..1000000, so 'fault short 3' passes 3.
        const int n = int(std::clamp(arg(2, 1), 0L, 1000000L));
        if (f == "lose")
            m_sim.inject(SimFault::LoseFragment, n);
        else if (f == "repeat")
            m_sim.inject(SimFault::RepeatFragment, n);
        else if (f == "reorder")
            m_sim.inject(SimFault::ReorderFragments, n);
        else if (f == "short")
            m_sim.inject(SimFault::ShortTrace, n);
        else if (f == "lose-number")
            m_sim.inject(SimFault::LoseTraceNumber, n);
        else if (f == "module")
            m_sim.inject(SimFault::ModuleError, int(arg(4, 0)), int(arg(2, 0)), int(arg(3, 12)));
        else if (f == "slow")
            m_sim.inject(SimFault::SlowReplies, int(arg(2, 200)));
        else if (f == "stop-late")
            m_sim.inject(SimFault::StopLate, int(arg(2, 300)));
        else if (f == "clear")
            m_sim.clearFaults();
        else if (f == "flat" || f == "saturate" || f == "noise" || f == "heal") {
            long ch = -1;
            // The channel must be the only word after the kind, and a whole number from 0 to 255.
            if (w.size() != 3 || !toInt(w[2], ch) || ch < 0 || ch > 255)
                answer = "error: fault " + f + " CHANNEL (an output channel, 0-255)";
            else {
                // For heal, the ternary leaves ChannelNoisy as the kind and the count passed is 0;
                // flat, saturate and noise pass 1.
                const SimFault k = f == "flat" ? SimFault::ChannelFlat
                                   : f == "saturate" ? SimFault::ChannelSaturated
                                                     : SimFault::ChannelNoisy;
                m_sim.inject(k, f == "heal" ? 0 : 1, int(ch));
            }
        }
        else
            answer = "error: unknown fault '" + f + "'";
    } else if (c == "firmware" && w.size() == 2) {
        long v = 0;
        // The value must fit in 32 bits unsigned, so '0x10203' is accepted and '-1' is not.
        if (toInt(w[1], v) && v >= 0 && v <= 0xFFFFFFFFL)
            m_sim.setFirmware(std::uint32_t(v));
        else
            answer = "error: firmware 0xHEX";
    } else if (c == "timebase" && w.size() == 2) {
        double v = 0;
        if (toDouble(w[1], v))
            m_sim.setTimeBase(v);
        else
            answer = "error: timebase MICROSECONDS";
    } else if (c == "status") {
        const auto st = m_sim.state();
        const auto s = m_sim.stats();
        // snprintf cuts the status at 319 characters if it ever grows longer.
        char b[320];
        std::snprintf(b, sizeof b,
                      "acquiring=%d trigger=%c samples=%u steps=%u signal_position=%u stacks_log2=%d channels=%zu "
                      "distance=%d time=%u commands=%llu traces=%llu frames=%llu",
                      st.acquiring ? 1 : 0, st.trigger, st.samples, st.frequencySteps, st.signalPosition,
                      st.stacksLog2, m_sim.channels().size(), st.distanceCounter, st.timeCounter,
                      (unsigned long long)s.commands, (unsigned long long)s.traces, (unsigned long long)s.frames);
        answer = b;
    } else {
        answer = "error: unknown command (try help)";
    }
    return true;
}
