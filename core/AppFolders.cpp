/*
 * Locates the program's folders on Linux and fills the per-user settings folder. The program
 * folder is read from the /proc/self/exe link, and the defaults folder is derived from it.
 * prepareSettingsFolder copies each name in kDefaultFiles from the defaults folder into the
 * settings folder.
 */
#include "AppFolders.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace AppFolders {

fs::path programFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path();
}

fs::path defaultFilesFolder(const fs::path& programFolder)
{
    // lexically_normal folds the "..", so /opt/x/bin gives /opt/x/share/delvasoft. An empty
    // program folder gives the relative path ../share/delvasoft.
    return (programFolder / ".." / "share" / "delvasoft").lexically_normal();
}

fs::path settingsFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is ignored and the HOME fallback is used.
    if (xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "DELVASoft";
    const char* home = std::getenv("HOME");
    const fs::path base = home && *home ? fs::path(home) : fs::temp_directory_path();
    return base / ".local" / "share" / "DELVASoft";
}

PrepareResult prepareSettingsFolder(const fs::path& settings, const fs::path& defaults)
{
    PrepareResult r;
    std::error_code ec;
    fs::create_directories(settings, ec);
    r.folderReady = fs::is_directory(settings, ec);
    if (!r.folderReady)
        return r;
    for (const char* name : kDefaultFiles) {
        const fs::path dst = settings / name;
        const fs::path src = defaults / name;
        // symlink_status counts even a dangling link at the destination as present, so it is left
        // alone. A source that is missing or is not a regular file is skipped.
        if (fs::exists(fs::symlink_status(dst, ec)) || !fs::is_regular_file(src, ec))
            continue;
        // skip_existing: a file that appears meanwhile is not overwritten either.
        if (fs::copy_file(src, dst, fs::copy_options::skip_existing, ec) && !ec)
            r.copied.emplace_back(name);
    }
    return r;
}

bool enterFolder(const fs::path& dir)
{
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec))
        return false;
    fs::current_path(dir, ec);
    return !ec;
}

fs::path workingFolder()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? fs::path() : p;
}

} // namespace AppFolders
