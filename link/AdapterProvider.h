#pragma once
// Where the link finds its network adapters and opens one of them.

#include "FrameDevice.h"

#include <memory>
#include <string>
#include <vector>

struct AdapterInfo {
    std::string name;        // system name ("eth0")
    std::string description; // "No description available for interface" when the system has none
    MacAddress address{};
};

struct AdapterListing {
    std::vector<AdapterInfo> adapters;
    bool failed = false; // the system could not list its adapters
    std::string error;
};

class AdapterProvider {
public:
    virtual ~AdapterProvider() = default;
    virtual AdapterListing listAdapters() = 0;
    // Nothing on failure, with the reason in error.
    virtual std::unique_ptr<FrameDevice> open(const AdapterInfo& adapter, std::string& error) = 0;
};

inline constexpr const char* kNoDescription = "No description available for interface";

// One row of "Select Ethernet Interface": the system name, then the
// description and the hardware address where they are known. libpcap gives
// ordinary cards no description, so the name is what tells rows apart.
std::string adapterRowText(const AdapterInfo& adapter);
