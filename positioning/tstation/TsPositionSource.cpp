#include "TsPositionSource.h"

double TsPositionSource::requestPosition(int traceNumber, bool addToList)
{
    // traceNumber -1 asks without keeping anything: no file record, no list entry.
    if (traceNumber < 0)
        return m_ts.Write(0, false, false, false);
    return m_ts.Write(traceNumber, addToList, false);
}

double TsPositionSource::closingPosition(int traceNumber)
{
    // The start could not have run without a measurement, so a station gone
    // quiet repeats its last one.
    return m_ts.Write(traceNumber, true, true);
}

std::string TsPositionSource::reasonText(bool) const { return m_ts.state().noData ? kNoData : ""; }

bool TsPositionSource::readyForStart(std::string& message)
{
    if (m_ts.state().noData) {
        message = kNoData;
        return false;
    }
    return true;
}

void TsPositionSource::openOutput(const std::string&)
{
    m_ts.setWriter(m_writer);
    m_ts.Reset();
}

void TsPositionSource::closeOutput(bool) { m_ts.setWriter(nullptr); }

std::optional<Xyz> TsPositionSource::read()
{
    const auto r = m_ts.readPosition();
    if (!r)
        return std::nullopt;
    return Xyz{r->x, r->y, r->z};
}
