#pragma once
// Where the program keeps its files: the program folder (beside the
// executable), the shipped default files in ../share/delvasoft, the per-user
// settings folder $XDG_DATA_HOME/DELVASoft, and the project folder (CurrentDir).

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace AppFolders {

// The files the program folder ships and the settings folder receives.
inline constexpr std::array<const char*, 8> kDefaultFiles = {
    "eeprom.dat",      "channels.cfa",   "channels_27_channels.cfa", "ch_order.cfb",
    "ch_order_27_channels.cfb", "VidArazede.pal", "VeryGood.pal", "FCODES.TXT"};

// Folder of the running executable (empty if it cannot be determined).
std::filesystem::path programFolder();
// The shipped default files: <program folder>/../share/delvasoft, the same in
// the build tree and after install.
std::filesystem::path defaultFilesFolder(const std::filesystem::path& programFolder);
// $XDG_DATA_HOME/DELVASoft, or $HOME/.local/share/DELVASoft when XDG_DATA_HOME
// is unset or not absolute. Not created here.
std::filesystem::path settingsFolder();

struct PrepareResult {
    bool folderReady = false;            // the settings folder exists
    std::vector<std::string> copied;     // default files copied this time
};
// Creates the settings folder (harmless when it exists) and copies every
// default file that it does not hold yet. An existing copy is never
// overwritten; a missing source is skipped.
PrepareResult prepareSettingsFolder(const std::filesystem::path& settings,
                                    const std::filesystem::path& defaults);

// Makes `dir` the working directory when it names an existing folder; returns
// false (and leaves the working directory as it is) otherwise.
bool enterFolder(const std::filesystem::path& dir);
// The working directory, or empty on failure.
std::filesystem::path workingFolder();

} // namespace AppFolders
