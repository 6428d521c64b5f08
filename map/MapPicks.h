#pragma once
// The operator's picks as the map draws them: a place and the code beside it.
#include "MapTypes.h"

#include <string>

struct MapPick {
    GeoPoint pos;
    std::string code;
    std::string profile;
};
