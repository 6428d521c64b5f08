// Every test binary runs with HOME and the XDG folders pointing into a fresh
// temporary folder, so no test can read or damage the real user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef DELVA_TEST_WITH_QT
#include <QApplication>
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::string templ = (fs::temp_directory_path() / "delva-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        return 2;
    const fs::path home = buf.data();
    for (const char* sub : {"data", "config", "cache"})
        fs::create_directories(home / sub);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("DELVA_TESTDATA", DELVA_TESTDATA_DEFAULT, 0);
    setenv("DELVA_BIN_DIR", DELVA_BIN_DIR_DEFAULT, 0);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    ::testing::InitGoogleTest(&argc, argv);
    int rc;
    {
#ifdef DELVA_TEST_WITH_QT
        QApplication app(argc, argv);
#endif
        rc = RUN_ALL_TESTS();
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return rc;
}
