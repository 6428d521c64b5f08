/*
 * Tests the filter chain and the C-facing pieces around it. FilterList::Apply turns int16 samples
 * into floats, runs each enabled filter in turn and converts back with clamping and truncation;
 * the block conversion helpers must agree value for value with ToSample. Further tests cover deep
 * copies and ReplaceBy, the parameter tables that GetInfo publishes and whose setters check ranges
 * and report through the message handler, cached tables that setters drop, and Guarded, which
 * turns an exception from an exported call into a logged failure value.
 */
#include "FilterTestUtil.h"

#include "CAGCFilter.h"
#include "CCustomGainFilter.h"
#include "CDCFilter.h"
#include "CDelMeanFilter.h"
#include "CFIRFilter.h"
#include "CFilterFactory.h"
#include "CHFIRFilter.h"
#include "CMedianFilter.h"
#include "CThresholdFilter.h"
#include "CTimeGainFilter.h"
#include "FilterExportGuard.h"
#include "FilterList.h"
#include "FilterRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>

using filtertest::Info;
using filtertest::WarningRecorder;

namespace {
// Adds a constant; optionally reports failure after scribbling on its output.
class CAddFilter : public CFilter {
public:
    CAddFilter(float add, bool result) : m_add(add), m_result(result) {}
    const char* GetName() const override { return "add"; }
    int GetId() const override { return 1000; }
    bool Load(CLineReader&) override { return true; }
    bool Save(CLineWriter&) const override { return true; }
    // Writes BlockValues(info) outputs even when m_result is false, so a test can see whether the
    // list keeps or drops output from a filter that reports failure.
    bool Apply(const float* in, float* out, const MeasureInfo* info) override
    {
        // Counting calls lets a test tell a skipped filter (0) from one that ran and failed (1).
        ++calls;
        for (std::size_t i = 0; i < BlockValues(info); ++i)
            out[i] = in[i] + m_add;
        return m_result;
    }
    int calls = 0;

private:
    float m_add;
    bool m_result;
};
} // namespace

TEST(FilterListApply, EmptyListCopiesBitForBit)
{
    FilterList list;
    // The output starts at 7, so a copy that was skipped would not compare equal to the input.
    std::vector<int16_t> in(300), out(300, 7);
    std::mt19937 rng(1);
    for (auto& v : in)
        v = static_cast<int16_t>(rng());
    // Info(30, 10) describes 30 samples times 10 traces, which is exactly the 300 values in each
    // vector.
    ASSERT_TRUE(list.Apply(in.data(), out.data(), Info(30, 10)));
    EXPECT_EQ(in, out);
}

// The block conversions work eight values at a time with a scalar tail: every
// value must come out as the one-value conversion gives it, at any position.
TEST(FilterListApply, BlockConversionsMatchOneValueConversion)
{
    // Covers out-of-range values, fractions, the exact int16 limits and just past them, NaN of
    // both signs, infinities, negative zero and a tiny value.
    const float specials[] = {40000.7f, -40000.2f, 12.9f, -12.9f, 32767.0f, -32768.0f, 32767.9f, -32768.9f,
                              32768.0f, -32769.0f, 3e9f, -3e9f, std::nanf(""), -std::nanf(""), INFINITY,
                              -INFINITY, 0.5f, -0.5f, -0.0f, 1e-30f, 2.5f, -2.5f, 100.0f};
    // 0 gives no work, 7 only a tail, 8 one full block, 23 two blocks plus 7 and 61 seven blocks
    // plus 5.
    for (std::size_t n : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{23}, std::size_t{61}}) {
        std::vector<float> in(n);
        for (std::size_t i = 0; i < n; ++i)
            in[i] = specials[(i * 5) % std::size(specials)];
        // The extra element stays at 777 only if ToSamples writes no more than n values.
        std::vector<int16_t> out(n + 1, 777);
        ToSamples(in.data(), out.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], ToSample(in[i])) << n << " at " << i << ": " << in[i];
        EXPECT_EQ(out[n], 777);

        std::vector<int16_t> samples(n);
        for (std::size_t i = 0; i < n; ++i)
            samples[i] = static_cast<int16_t>(i % 2 ? -32768 + static_cast<int>(i) : 32767 - static_cast<int>(i));
        std::vector<float> wide(n + 1, -1.5f);
        FromSamples(samples.data(), wide.data(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(wide[i], static_cast<float>(samples[i])) << n << " at " << i;
        EXPECT_EQ(wide[n], -1.5f);
    }
}

TEST(FilterListApply, FinalConversionClampsAndTruncates)
{
    struct Case {
        float v;
        int16_t out;
    };
    // Truncation goes toward zero (12.9 gives 12, -12.9 gives -12), values out of range saturate,
    // and NaN becomes 0.
    for (const Case& c : {Case{40000.7f, 32767}, Case{-40000.2f, -32768}, Case{12.9f, 12}, Case{-12.9f, -12},
                          Case{32767.0f, 32767}, Case{-32768.0f, -32768}, Case{std::nanf(""), 0},
                          Case{INFINITY, 32767}, Case{-INFINITY, -32768}})
        EXPECT_EQ(ToSample(c.v), c.out) << c.v;
    FilterList list;
    // Adding 0.9: 32767.9 clamps to 32767, -32767.1 truncates to -32767, 5.9 to 5 and -4.1 to -4.
    list.filters.push_back(std::make_unique<CAddFilter>(0.9f, true));
    const std::vector<int16_t> in = {32767, -32768, 5, -5};
    std::vector<int16_t> out(4);
    ASSERT_TRUE(list.Apply(in.data(), out.data(), Info(4, 1)));
    EXPECT_THAT(out, ::testing::ElementsAre(32767, -32767, 5, -4));
}

TEST(FilterListApply, DisabledAndFailingFiltersAreSkipped)
{
    FilterList list;
    // Chain: +10, +1000 disabled, +500 that reports failure, then +1.
    auto first = std::make_unique<CAddFilter>(10, true);
    auto disabled = std::make_unique<CAddFilter>(1000, true);
    disabled->enabled = 0;
    auto failing = std::make_unique<CAddFilter>(500, false);
    auto last = std::make_unique<CAddFilter>(1, true);
    CAddFilter* d = disabled.get();
    CAddFilter* f = failing.get();
    list.filters.push_back(std::move(first));
    list.filters.push_back(std::move(disabled));
    list.filters.push_back(std::move(failing));
    list.filters.push_back(std::move(last));
    const std::vector<int16_t> in = {1, 2, 3};
    std::vector<int16_t> out(3);
    ASSERT_TRUE(list.Apply(in.data(), out.data(), Info(3, 1)));
    // 1 + 10 + 1 = 12: the failing filter wrote in + 500 but reported false, so its output is
    // dropped and the last filter gets the values from the first.
    EXPECT_THAT(out, ::testing::ElementsAre(12, 13, 14));
    EXPECT_EQ(d->calls, 0);
    EXPECT_EQ(f->calls, 1);
}

TEST(FilterListApply, BadRecords)
{
    FilterList list;
    list.filters.push_back(std::make_unique<CThresholdFilter>());
    int16_t one = 3;
    // A negative sample count is refused before any pointer is used.
    EXPECT_FALSE(list.Apply(&one, &one, Info(-1, 5)));
    EXPECT_TRUE(list.Apply(nullptr, nullptr, Info(0, 5))); // nothing to do
    // A nonzero count with a null input is refused.
    EXPECT_FALSE(list.Apply(nullptr, &one, Info(1, 1)));
}

TEST(FilterListCopy, ClonesAreIndependent)
{
    FilterList list;
    list.filters.push_back(std::make_unique<CAGCFilter>());
    list.fileName = "a.fdf";
    // CopyOf clones each filter, so changing the copy's scale leaves the original at its default
    // of 5000.
    auto copy = FilterList::CopyOf(list);
    static_cast<CAGCFilter&>(*copy->filters[0]).scale = 1;
    EXPECT_EQ(static_cast<CAGCFilter&>(*list.filters[0]).scale, 5000);
    EXPECT_EQ(copy->fileName, "a.fdf");
    // ReplaceBy takes over the copy's values but keeps filter objects of its own, as the pointer
    // check shows.
    list.ReplaceBy(*copy);
    EXPECT_EQ(static_cast<CAGCFilter&>(*list.filters[0]).scale, 1);
    EXPECT_NE(list.filters[0].get(), copy->filters[0].get());
}

TEST(FilterParams, PublishedParametersAndSetters)
{
    WarningRecorder rec;
    FilterInfo info{};
    CAGCFilter agc;
    // GetInfo publishes pointers into the filter itself: the enabled flag and each parameter's
    // value, plus a setter that gets the owner and a pointer to the new value.
    agc.GetInfo(&info);
    EXPECT_STREQ(info.name, "AGC");
    EXPECT_EQ(info.enabled, &agc.enabled);
    ASSERT_EQ(info.count, 2);
    EXPECT_STREQ(info.params[0].name, "Scale");
    EXPECT_EQ(info.params[0].value, &agc.scale);
    int32_t v = 10000;
    // The setter returns 0 and leaves the value alone when it refuses, and 1 when it stores.
    EXPECT_EQ(info.params[0].setter(info.params[0].owner, &v), 0);
    EXPECT_EQ(agc.scale, 5000);
    v = 9999;
    EXPECT_EQ(info.params[0].setter(info.params[0].owner, &v), 1);
    EXPECT_EQ(agc.scale, 9999);
    // The refusal gives exactly one warning, recorded as caption|text.
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_EQ(rec.Texts()[0], "Invalid number|Value must be between 0 and 10000");

    // custom gain points: getter reads the gain, setter accepts [lower, upper)
    CCustomGainFilter cg;
    cg.GetInfo(&info); // refilling releases the previous array
    // The two limits come first, so "Gain 5" is at index 2 + 4.
    ASSERT_EQ(info.count, 34);
    const FilterParam& gain5 = info.params[2 + 4];
    EXPECT_STREQ(gain5.name, "Gain 5");
    // A gain point has no value pointer and can be read only through its getter.
    EXPECT_EQ(gain5.value, nullptr);
    float g = 20.0f;
    // 20 is refused because the accepted range stops just below the upper limit.
    EXPECT_EQ(gain5.setter(gain5.owner, &g), 0);
    EXPECT_EQ(rec.Texts().back(), "Invalid number|Value must be between 1.000000 and 20.000000");
    g = 10.5f;
    EXPECT_EQ(gain5.setter(gain5.owner, &g), 1);
    // The curve stores a value different from the gain it was given; the getter converts back to
    // 10.5.
    EXPECT_FLOAT_EQ(cg.curve[4], 0.5f);
    float got = 0;
    gain5.getter(gain5.owner, &got);
    EXPECT_FLOAT_EQ(got, 10.5f);
    // the limits keep lower <= upper
    float up = 0.5f;
    info.params[0].setter(info.params[0].owner, &up);
    EXPECT_FLOAT_EQ(cg.lower, 0.5f);

    CDelMeanFilter dm;
    dm.GetInfo(&info);
    int32_t first = 5;
    info.params[1].setter(info.params[1].owner, &first); // ignored while entire is set
    EXPECT_EQ(dm.first, 0);
    int32_t shown = -1;
    // While entire is set, the getter shows 0 for the first value and 1000000 for the last, not
    // the stored fields.
    info.params[1].getter(info.params[1].owner, &shown);
    EXPECT_EQ(shown, 0);
    info.params[2].getter(info.params[2].owner, &shown);
    EXPECT_EQ(shown, 1000000);
    dm.entire = 0;
    // Once entire is cleared the setter stores first, and last moves along to 5 as well.
    info.params[1].setter(info.params[1].owner, &first);
    EXPECT_EQ(dm.first, 5);
    EXPECT_EQ(dm.last, 5);

    CDCFilter dc;
    dc.GetInfo(&info);
    int32_t start = 100;
    // Setting start to 100 pushes end to 100 too.
    info.params[0].setter(info.params[0].owner, &start);
    EXPECT_EQ(dc.end, 100);

    CMedianFilter med;
    med.GetInfo(&info);
    ASSERT_EQ(info.params[0].type, FILTERPARAM_CHOICE);
    // A choice parameter's value points to a paramSET whose index points into the filter, so a
    // write through it changes med.index.
    auto* set = static_cast<paramSET*>(info.params[0].value);
    ASSERT_EQ(set->count, 5);
    EXPECT_STREQ(set->captions[4], "11x11");
    *set->index = 3;
    EXPECT_EQ(med.index, 3);
    // The caller owns the params array and frees it with delete[].
    delete[] info.params;
}

TEST(FilterParams, SetterDropsCachedTable)
{
    CTimeGainFilter tg;
    // With exponent and linear both 0, every gain in the table is 1.
    tg.exponent = 0;
    tg.linear = 0;
    MeasureInfo mi = Info(10, 1, 1.0);
    EXPECT_FLOAT_EQ(tg.GainTable(mi)[5], 1.0f);
    FilterInfo info{};
    tg.GetInfo(&info);
    float lin = 2.0f;
    // The setter must discard the cached table; otherwise the next GainTable call would still
    // return 1 at index 5.
    info.params[1].setter(info.params[1].owner, &lin);
    // The new table gives 1 + 5 * 2 = 11 at sample 5.
    EXPECT_FLOAT_EQ(tg.GainTable(mi)[5], 1.0f + 5 * 2.0f);
    delete[] info.params;
}

TEST(FilterListApply, ChunkedChainEqualsWholeBlockRun)
{
    // 13 traces: one full chunk of 8 and a partial one of 5
    const int n = 37, traces = 13;
    std::vector<int16_t> in(static_cast<std::size_t>(n) * traces);
    std::mt19937 rng(5);
    for (auto& v : in)
        v = static_cast<int16_t>(static_cast<int>(rng() % 20001) - 10000);
    FilterList list;
    for (int id : {1, 2, 11, 10, 12})
        list.filters.push_back(FindFactoryById(id)->Create());
    std::vector<int16_t> out(in.size());
    const MeasureInfo mi = Info(n, traces, 100.0);
    ASSERT_TRUE(list.Apply(in.data(), out.data(), mi));

    // Reference run: each filter runs once over the whole block in float, on a clone so the list's
    // filters keep their state, and the buffers are swapped between steps.
    std::vector<float> a(in.begin(), in.end()), b(a.size());
    for (const auto& f : list.filters) {
        auto copy = FindFactoryOf(*f)->Clone(*f);
        ASSERT_TRUE(copy->Apply(a.data(), b.data(), &mi));
        a.swap(b);
    }
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(out[i], ToSample(a[i])) << i;
}

TEST(FilterExportGuard, ThrownFailureIsReportedAndBecomesTheFailureValue)
{
    // Guarded writes "<name> failed: <message>" to stderr and returns a value-initialised result
    // (0, nullptr) when the call throws.
    testing::internal::CaptureStderr();
    const int loaded = Guarded("FilterListLoad", []() -> int { throw std::runtime_error("disk gone"); });
    void* handle = Guarded("FilterListCreate", []() -> void* { throw std::bad_alloc(); });
    const int size = Guarded("FilterListGetSize", [] { return 7; });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_THAT(err, testing::HasSubstr("FilterListLoad failed: disk gone"));
    EXPECT_THAT(err, testing::HasSubstr("FilterListCreate failed: std::bad_alloc"));
    // A call that succeeds writes nothing to stderr.
    EXPECT_THAT(err, testing::Not(testing::HasSubstr("FilterListGetSize")));
}

TEST(FilterParams, RangeSettersStoreIntoTheirOwnParameter)
{
    WarningRecorder rec;
    CFIRFilter fir;
    CHFIRFilter hfir;
    CAGCFilter agc;
    CThresholdFilter threshold;
    struct Case {
        CFilter* filter;
        int param;
        // Values from high upward are refused; high - 1 is the largest accepted.
        double high; // first refused value
    };
    const Case cases[] = {{&fir, 0, 500},   {&fir, 1, 500}, {&hfir, 0, 500},  {&hfir, 1, 500},
                          {&hfir, 2, 4096}, {&agc, 1, 500}, {&threshold, 0, 100000}};
    for (const Case& c : cases) {
        FilterInfo info{};
        c.filter->GetInfo(&info);
        const FilterParam& p = info.params[c.param];
        SCOPED_TRACE(std::string(info.name) + " " + p.name);
        // The setter reads a float or an int32 depending on the parameter type, so the test value
        // is converted to match.
        auto set = [&](double v) {
            if (p.type == FILTERPARAM_REAL) {
                const float f = static_cast<float>(v);
                return p.setter(p.owner, &f);
            }
            const int32_t i = static_cast<int32_t>(v);
            return p.setter(p.owner, &i);
        };
        auto value = [&] {
            return p.type == FILTERPARAM_REAL ? double(*static_cast<float*>(p.value))
                                              : double(*static_cast<int32_t*>(p.value));
        };
        EXPECT_EQ(set(c.high - 1), 1);
        EXPECT_EQ(value(), c.high - 1);
        EXPECT_EQ(set(c.high), 0);
        EXPECT_EQ(set(-1), 0);
        // Refused values leave the last accepted value in place.
        EXPECT_EQ(value(), c.high - 1);
        delete[] info.params;
    }
    // Each setter wrote only its own field: fir low and high both end at 499, and hfir start at
    // 4095.
    EXPECT_EQ(fir.low + fir.high, 998);
    EXPECT_EQ(hfir.low + hfir.high + hfir.start, 998 + 4095);
}
