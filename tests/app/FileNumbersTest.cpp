// Numbers for files under a decimal-comma locale: the same bytes as the C
// locale gives, while the rest of the thread keeps the user's locale.
#include "FileNumbers.h"
#include "GermanLocale.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <thread>

using delva::test::GermanLocale;

namespace {

std::string plain(const char* fmt, double v)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

} // namespace

TEST(FileNumbers, FormatsAsTheCLocaleDoesUnderAGermanLocale)
{
    struct Case {
        const char* fmt;
        double v;
        const char* want;
    };
    const Case cases[] = {
        {"FREQUENCY:%11.6f", 10000.0, "FREQUENCY:10000.000000"},
        {"TIMEWINDOW:%9.6f", 51.2, "TIMEWINDOW:51.200000"},
        {"%9.6f", 0.2, " 0.200000"},
        {"%12.10f", 0.0012345, "0.0012345000"},
        {"%f", -1234.5, "-1234.500000"},
        {"%.3f", 2.5, "2.500"},
        {"%g", 0.125, "0.125"},
        {"%g", 1.5e-7, "1.5e-07"},
        {"%10.6f", 4.95, "  4.950000"},
    };
    GermanLocale de;
    ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
    // The locale really writes commas: the rows below would pass without it.
    EXPECT_EQ(plain("%.1f", 0.5), "0,5");
    for (const auto& c : cases)
        EXPECT_EQ(filenum::format(c.fmt, c.v), c.want) << c.fmt;
    // Long texts take the second pass of the formatter.
    const std::string longText = filenum::format("%300.2f", 1.5);
    EXPECT_EQ(longText.size(), 300u);
    EXPECT_EQ(longText.substr(296), "1.50");
    // The thread is back in the user's locale afterwards: the screen keeps it.
    EXPECT_EQ(plain("%.1f", 0.5), "0,5");
}

TEST(FileNumbers, FprintfWritesPoints)
{
    delva::test::TempDir dir;
    GermanLocale de;
    ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
    const auto path = dir / "f.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(filenum::fprintf(f, "%s:%g\r\n", "LINEAR", 0.75), 13);
    std::fclose(f);
    EXPECT_EQ(delva::test::readFileBytes(path), "LINEAR:0.75\r\n");
}

TEST(FileNumbers, ParsesPointsUnderAGermanLocale)
{
    struct Case {
        const char* text;
        double want;
        std::size_t used; // characters taken
    };
    const Case cases[] = {
        {"51.200000", 51.2, 9},
        {"  -0.25 rest", -0.25, 7},
        {"1e-3", 0.001, 4},
        {"3,5", 3.0, 1}, // a comma ends the number, as in the C locale
    };
    GermanLocale de;
    ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
    for (const auto& c : cases) {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(filenum::strtod(c.text, &end), c.want) << c.text;
        EXPECT_EQ(std::size_t(end - c.text), c.used) << c.text;
        EXPECT_FLOAT_EQ(filenum::strtof(c.text, &end), float(c.want)) << c.text;
    }
    char* end = nullptr;
    const char* none = "abc";
    filenum::strtod(none, &end);
    EXPECT_EQ(end, none);
}

TEST(FileNumbers, OtherThreadsKeepTheirLocaleWhileOneFormats)
{
    GermanLocale de;
    ASSERT_TRUE(de.active()) << GermanLocale::kMissing;
    std::promise<void> inScope, done;
    std::string seen;
    std::thread t([&] {
        filenum::CLocaleScope c;
        seen = plain("%.1f", 0.5);
        inScope.set_value();
        done.get_future().wait();
    });
    inScope.get_future().wait();
    // The acquisition thread writing a header must not turn the screen's numbers.
    EXPECT_EQ(plain("%.1f", 0.5), "0,5");
    done.set_value();
    t.join();
    EXPECT_EQ(seen, "0.5");
}
