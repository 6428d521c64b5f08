/*
 * The samples live in a unique_ptr whose deleter frees only buffers the trace allocated itself, so
 * owning traces and views into a ring's memory share one type. Copy construction always allocates;
 * assignment reallocates only when the sample counts differ.
 */
#include "CTrace.h"

#include <cstring>

CTrace::CTrace(int n)
    : samples(n > 0 ? n : 0)
    , m_data(samples > 0 ? new std::int16_t[samples] : nullptr, Release{true})
{
}

CTrace::CTrace(std::int16_t* storage, int n)
    : samples(n > 0 && storage ? n : 0)
    , m_data(samples > 0 ? storage : nullptr, Release{false})
{
}

CTrace::CTrace(const CTrace& o)
    : samples(o.samples)
    , traceNumber(o.traceNumber)
    , positionA(o.positionA)
    , positionB(o.positionB)
    , positionValid(o.positionValid)
    , m_data(o.samples > 0 ? new std::int16_t[o.samples] : nullptr, Release{true})
{
    if (samples > 0)
        std::memcpy(m_data.get(), o.m_data.get(), sizeof(std::int16_t) * samples);
}

CTrace& CTrace::operator=(const CTrace& o)
{
    if (this == &o)
        return *this;
    if (samples != o.samples) {
        // A view assigned from a trace of another size becomes an owning trace.
        m_data = std::unique_ptr<std::int16_t[], Release>(o.samples > 0 ? new std::int16_t[o.samples] : nullptr, Release{true});
        samples = o.samples;
    }
    if (samples > 0)
        std::memcpy(m_data.get(), o.m_data.get(), sizeof(std::int16_t) * samples);
    traceNumber = o.traceNumber;
    positionA = o.positionA;
    positionB = o.positionB;
    positionValid = o.positionValid;
    return *this;
}

void CTrace::assignSamples(const std::int16_t* src)
{
    // `src` must hold at least `samples` values.
    if (samples > 0)
        std::memcpy(m_data.get(), src, sizeof(std::int16_t) * samples);
}
