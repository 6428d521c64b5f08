/*
 * Keeps an ordered list of filters, copies it through each filter's factory, reads and writes it
 * as FILTER lines each followed by that filter's own lines, and applies the enabled filters in
 * turn to 16-bit samples. Apply widens the samples to float, passes them back and forth between
 * two kept buffers, and narrows the last result with clamping. It works in chunks of a few traces
 * when every enabled filter works per trace.
 */
#include "FilterList.h"

#include "CFilter.h"
#include "CFilterFactory.h"
#include "CLineReader.h"
#include "CLineWriter.h"
#include "FilterRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

FilterList::~FilterList() = default;

std::unique_ptr<FilterList> FilterList::CopyOf(const FilterList& other)
{
    auto copy = std::make_unique<FilterList>();
    // Filters that no factory knows are left out of the copy.
    for (const auto& f : other.filters)
        if (const CFilterFactory* factory = FindFactoryOf(*f))
            copy->filters.push_back(factory->Clone(*f));
    copy->fileName = other.fileName;
    return copy;
}

void FilterList::ReplaceBy(const FilterList& other)
{
    // Build the clones first so that a failure leaves this list as it was.
    auto copy = CopyOf(other);
    // Moving the vector cannot fail, so the list changes only once all clones exist.
    filters = std::move(copy->filters);
    fileName = other.fileName;
}

bool FilterList::Load(const std::string& path)
{
    CLineReader in(path);
    if (!in.IsOpen())
        return false;
    // The file is read into temp, so any failure returns before this list changes.
    FilterList temp;
    std::string line;
    for (;;) {
        const CLineReader::Status st = in.ReadLine(line, CLineReader::kBlockLineMax);
        if (st == CLineReader::Status::End)
            break;
        if (st == CLineReader::Status::TooLong)
            return false;
        // Lines that do not start a filter are passed over, including the lines of a filter whose
        // id was skipped.
        if (line.compare(0, 7, "FILTER:") != 0)
            continue;
        char* end = nullptr;
        // E.g. "FILTER:4" yields id 4, with end just past the digit.
        const long long id = std::strtoll(line.c_str() + 7, &end, 10);
        if (end == line.c_str() + 7 || id < INT32_MIN || id > INT32_MAX)
            continue;
        const CFilterFactory* factory = FindFactoryById(static_cast<int>(id));
        if (!factory)
            continue;
        std::unique_ptr<CFilter> f = factory->Create();
        // The filter reads its own lines from the same reader; a failure there fails the whole
        // load.
        if (!f->Load(in))
            return false;
        temp.filters.push_back(std::move(f));
    }
    if (in.Failed())
        return false;
    temp.fileName = path;
    ReplaceBy(temp);
    return true;
}

bool FilterList::Save(const std::optional<std::string>& path)
{
    // A given path wins over the remembered file name.
    const std::optional<std::string>& target = path ? path : fileName;
    if (!target || target->empty())
        return false;
    CLineWriter out(*target);
    if (!out.IsOpen())
        return false;
    for (const auto& f : filters) {
        const CFilterFactory* factory = FindFactoryOf(*f);
        if (!factory)
            continue;
        if (!out.Int("FILTER", factory->id) || !f->Save(out))
            return false;
    }
    // Close is checked as well, so a failure reported on closing counts as a failed save.
    if (!out.Close())
        return false;
    fileName = *target;
    return true;
}

int16_t ToSample(float v)
{
    // Written as selects so that the conversion loop vectorises.
    v = v == v ? v : 0.0f;
    v = v > 32767.0f ? 32767.0f : v;
    v = v < -32768.0f ? -32768.0f : v;
    // The int32 cast truncates toward zero; e.g. -3.7 becomes -3.
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

void ToSamples(const float* in, int16_t* out, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight at a time: NaN masked to 0, clamped in float, then the saturating
    // pack, which the compiler does not find on its own.
    const __m128 lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= n; i += 8) {
        __m128 a = _mm_loadu_ps(in + i), b = _mm_loadu_ps(in + i + 4);
        // cmpord yields an all-ones mask for a number and zero for NaN, so the and turns NaN into
        // 0.
        a = _mm_and_ps(a, _mm_cmpord_ps(a, a));
        b = _mm_and_ps(b, _mm_cmpord_ps(b, b));
        a = _mm_min_ps(_mm_max_ps(a, lo), hi);
        b = _mm_min_ps(_mm_max_ps(b, lo), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
    }
#endif
    for (; i < n; ++i)
        out[i] = ToSample(in[i]);
}

void FromSamples(const int16_t* in, float* out, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Unpacking v with itself puts each sample in the upper half of a 32-bit lane, and the
        // arithmetic shift by 16 sign-extends it; e.g. -2 stays -2.
        _mm_storeu_ps(out + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)));
        _mm_storeu_ps(out + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)));
    }
#endif
    for (; i < n; ++i)
        out[i] = in[i];
}

bool FilterList::Apply(const int16_t* in, int16_t* out, const MeasureInfo& info)
{
    if (info.samples < 0 || info.traces < 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(info.samples) * static_cast<std::size_t>(info.traces);
    // An empty block succeeds without looking at the pointers.
    if (n == 0)
        return true;
    if (!in || !out)
        return false;
    if (filters.empty()) {
        std::memcpy(out, in, n * sizeof(int16_t));
        return true;
    }
    // Disabled filters do not force whole-block processing.
    bool perTrace = true;
    for (const auto& f : filters)
        if (f->enabled && !f->PerTrace())
            perTrace = false;
    // A chain of per-trace filters runs a few traces at a time, so the data
    // stays in the cache from the first filter to the last.
    const int chunk = perTrace ? std::min(info.traces, kTracesPerChunk) : info.traces;
    const std::size_t m = static_cast<std::size_t>(info.samples) * static_cast<std::size_t>(chunk);
    // Every filter writes its whole output, so the buffers need no clearing.
    m_a.resize(m);
    m_b.resize(m);
    // E.g. 100 traces in chunks of 8 make 13 passes, the last over 4 traces.
    for (int t0 = 0; t0 < info.traces; t0 += chunk) {
        MeasureInfo part = info;
        part.traces = std::min(chunk, info.traces - t0);
        const std::size_t offset = static_cast<std::size_t>(t0) * static_cast<std::size_t>(info.samples);
        const std::size_t count = static_cast<std::size_t>(part.traces) * static_cast<std::size_t>(info.samples);
        float* a = m_a.data();
        float* b = m_b.data();
        FromSamples(in + offset, a, count);
        for (const auto& f : filters) {
            if (!f->enabled)
                continue;
            // The output is taken only when Apply returns true; otherwise a keeps the previous
            // result.
            if (f->Apply(a, b, &part))
                std::swap(a, b);
        }
        ToSamples(a, out + offset, count);
    }
    return true;
}
