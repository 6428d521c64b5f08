#pragma once
// Helpers shared by the fuzz targets. Most readers take a path, so the input
// goes through a real file: one folder per process, removed at exit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A private folder for this process (under $TMPDIR, else /dev/shm or /tmp), created once.
const std::string& workFolder();

// Writes the bytes to workFolder()/name (replacing it) and returns the path.
std::string writeFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Removes workFolder()/name and anything else the reader may have created
// beside it whose name starts with name (PATH.cpss next to PATH.pss, ...).
void removeFiles(const std::string& name);

} // namespace fuzz
