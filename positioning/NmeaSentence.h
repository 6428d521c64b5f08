#pragma once
// Field readers for one NMEA sentence (GGA and RMC) and the checksum rules.
// Work on a copy of the sentence text; never read past it.

#include "GpsState.h"

#include <string>
#include <string_view>

namespace nmea {

// Field n (0 = the address "$GPGGA"): the text between the n-th and the
// (n+1)-th comma, cut at '*'. Empty when missing.
std::string_view field(std::string_view sentence, int n);
// The exclusive-or of the characters after '$' (or from the start) up to '*'.
unsigned checksumOf(std::string_view sentence);
// GGA rule: '*' followed by exactly the two upper-case hex digits.
bool ggaChecksumOk(std::string_view sentence);

// A GGA or RMC sentence from any talker ("$GPGGA", "$GNGGA", "$GLGGA", ...).
bool isGga(std::string_view line);
bool isRmc(std::string_view line);

struct GgaFields {
    double latitude = 0, longitude = 0, altitude = 0;
    float hdop = 0;
    int fixQuality = 0;
    int satellites = -1; // -1: the field is empty
    std::int16_t hour = 0, minute = 0, second = 0, millisecond = 0;
    // False for a position no receiver sends: a latitude beyond 90, a
    // longitude beyond 180, 60 minutes or more, a negative field.
    bool valid = true;
};
// Reads the fields of a GGA sentence; empty or missing fields read as 0.
GgaFields readGga(std::string_view sentence);
// Fix quality from field 6: 0..8, anything else 0.
int ggaFixQuality(std::string_view sentence);

// Decodes an RMC sentence into `out`. False (and `out` unchanged) when the
// checksum fails or fewer than ten fields are there.
bool decodeRmc(std::string_view sentence, RmcRecord& out);

} // namespace nmea
