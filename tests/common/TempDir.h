#pragma once
#include <filesystem>
#include <string>

namespace delva::test {

// A fresh folder below the per-run temporary home; removed with the object.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "t");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// The folder that stands in for $HOME for the whole test run.
std::filesystem::path testHome();

// ../shared/testdata, or an empty path when it is not there (tests then skip).
std::filesystem::path testDataDir();

// Reads a whole file as bytes; empty when it cannot be read.
std::string readFileBytes(const std::filesystem::path& p);
void writeFileBytes(const std::filesystem::path& p, const std::string& bytes);

} // namespace delva::test
