#include "MeasurementInfoLogic.h"

#include "CDELVA_App.h"

#include <cstdio>

MeasurementInfoLogic::MeasurementInfoLogic(const RunState& state)
{
    for (int i = 0; i < 4; ++i)
        m_texts[i] = cut(state.info[i]);
}

std::string MeasurementInfoLogic::cut(const std::string& t)
{
    // The limit counts characters: UTF-8 continuation bytes do not start one,
    // so the cut falls at the start of the 250th and never splits a character.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80)
            continue;
        if (chars++ == kMaxText)
            return t.substr(0, i);
    }
    return t;
}

std::string MeasurementInfoLogic::frequencyText(double mhz)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f MHz", mhz);
    return buf;
}

std::string MeasurementInfoLogic::timeWindowText(double ns)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f ns", ns);
    return buf;
}

void MeasurementInfoLogic::apply(RunState& state) const
{
    for (int i = 0; i < 4; ++i)
        state.info[i] = m_texts[i];
}
