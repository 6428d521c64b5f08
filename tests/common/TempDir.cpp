/*
 * Makes and removes per-test folders under testHome(), and reads or writes whole files as bytes.
 * The constructor builds a mkdtemp template from the prefix and throws when no folder can be made.
 * The destructor first gives the owner full rights, so that read-only entries do not block the
 * recursive removal, and it ignores errors.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace delva::test {

TempDir::TempDir(const std::string& prefix)
{
    std::string templ = (testHome() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    m_path = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

fs::path testHome()
{
    const char* home = std::getenv("HOME");
    // When HOME is unset, the system temporary folder is used instead.
    return home ? fs::path(home) : fs::temp_directory_path();
}

fs::path testDataDir()
{
    const char* env = std::getenv("DELVA_TESTDATA");
    if (env && *env && fs::is_directory(env))
        return fs::path(env);
    // An unset variable, an empty one, or one that names no folder all give an empty path.
    return {};
}

std::string readFileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace delva::test
