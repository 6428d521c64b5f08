// The filter library reads profile headers with a forward-only keyword scan:
// every header we write must satisfy it, in both trigger families.
#include "CProfile.h"
#include "TempDir.h"
#include "filters.h"

#include <gtest/gtest.h>

using delva::test::TempDir;

TEST(HeaderInterop, FilterLibraryReadsWrittenHeaders)
{
    struct Case { int code; int kind; double interval; } cases[] = {{0, 1, 0.025}, {128, 1, 0.0}, {253, 0, 0.5}, {255, 0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TempDir dir;
        CProfile p(0, (dir / "H.rd3").string(), 1024);
        p.frequencySteps = 8;
        p.systemCalibration = 0.0005;
        p.interval = c.code == 0 ? 0.025 : 0.5;
        p.antennaSeparation = 0.14f;
        p.tracesStored = 321;
        p.triggerCode = static_cast<std::uint8_t>(c.code);
        ASSERT_EQ(p.WriteHeader(HeaderPerChannel), 0);
        MeasureInfo info{};
        info.intervalKind = -1;
        ASSERT_EQ(MeasureInfoLoad(&info, p.radPath.c_str()), 1);
        EXPECT_EQ(info.samples, 1024);
        EXPECT_EQ(info.traces, 321);
        EXPECT_NEAR(info.frequency, 250.0, 1e-6);
        EXPECT_NEAR(info.antennaSeparation, 0.14, 1e-6);
        // Code 128 keeps a distance flag with a zero distance interval.
        EXPECT_EQ(info.intervalKind, c.kind);
        EXPECT_NEAR(info.interval, c.interval, 1e-9);
    }
}
