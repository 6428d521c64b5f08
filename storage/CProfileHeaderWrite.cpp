// The text header PROFILE_Annn.rad as written: per channel, or combined for
// the processed channels of the order.
#include "CProfile.h"

#include "ChannelOrderTable.h"
#include "FileNumbers.h"
#include "ParameterFile.h"
#include "TextFile.h"

#include <ctime>
#include <vector>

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
