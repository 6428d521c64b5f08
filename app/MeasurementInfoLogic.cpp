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
    if (t.size() <= kMaxText)
        return t;
    // Never split a UTF-8 sequence: back up to the start of a character.
    std::size_t n = kMaxText;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80)
        --n;
    return t.substr(0, n);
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
