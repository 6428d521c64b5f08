/*
 * Checks a stored channel the way an outside reader would. readChannel finds the channel's .rd3
 * and .rad files and takes SAMPLES and LAST TRACE from the header. ChannelOnDisk::consistent then
 * compares those two values with the .rd3 file's size.
 */
#pragma once
// Reads a stored profile back the way outside GPR readers do: the header's
// SAMPLES and LAST TRACE against the trace file's size, per channel.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace acqtest {

struct ChannelOnDisk {
    bool exists = false;
    long samples = -1;
    long lastTrace = -1;
    std::uintmax_t rd3Bytes = 0;
    bool consistent() const
    {
        // Each sample takes two bytes: 300 traces of 512 samples need 307200 bytes. A missing
        // file, or a header without a positive SAMPLES, is never consistent.
        return exists && samples > 0 && std::uintmax_t(lastTrace) * std::uintmax_t(samples) * 2u == rd3Bytes;
    }
};

inline ChannelOnDisk readChannel(const std::filesystem::path& folder, const std::string& profile, int channel)
{
    char suffix[16];
    // Channel 3 gives "_A003", so profile Field_000 maps to Field_000_A003.rd3 and
    // Field_000_A003.rad.
    std::snprintf(suffix, sizeof suffix, "_A%03d", channel);
    const auto rd3 = folder / (profile + suffix + ".rd3");
    const auto rad = folder / (profile + suffix + ".rad");
    ChannelOnDisk c;
    std::error_code ec;
    if (!std::filesystem::exists(rd3, ec) || !std::filesystem::exists(rad, ec))
        return c;
    c.exists = true;
    c.rd3Bytes = std::filesystem::file_size(rd3, ec);
    std::ifstream in(rad);
    std::string line;
    // A trailing CR from the header's CRLF line ends is dropped before matching. Keys must start
    // their line, and a later line with the same key overrides an earlier one.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("SAMPLES:", 0) == 0)
            c.samples = std::stol(line.substr(8));
        else if (line.rfind("LAST TRACE:", 0) == 0)
            c.lastTrace = std::stol(line.substr(11));
    }
    return c;
}

} // namespace acqtest
