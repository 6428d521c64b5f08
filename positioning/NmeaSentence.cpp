#include "NmeaSentence.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace nmea {

namespace {

// The number at the start of the text, 0 when there is none (like atof, but
// independent of the locale).
double toDouble(std::string_view s)
{
    // from_chars accepts neither leading blanks nor '+', so both are stripped here; a '-' is left
    // for from_chars.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text such as "inf" or "nan" parses but is rejected here, as is a value out of double range,
    // so callers see 0 or a finite number.
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

long long toInt(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing text after the digits is ignored, so "12.5" gives 12; no digits or overflow give 0.
    return r.ec == std::errc() ? v : 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // A character that is not a hex digit counts as 0 instead of failing.
    return 0;
}

// ddmm.mmmm / dddmm.mmmm to degrees.
double degreesMinutes(double v)
{
    // Worked example: 4807.5 gives d = 48 and 48 + 7.5 / 60 = 48.125 degrees.
    const double d = std::trunc(v / 100.0);
    return d + (v - 100.0 * d) / 60.0;
}

bool isTalkerSentence(std::string_view line, std::string_view type)
{
    // "$" + two-letter talker + type; the talker must be letters.
    if (line.size() < 6 || line[0] != '$')
        return false;
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    // "$GNRMC" matches type "RMC"; "$gpRMC" does not, since the talker must be upper-case letters;
    // exactly six characters are enough.
    return letter(line[1]) && letter(line[2]) && line.substr(3, 3) == type;
}

void decodeCoordinate(std::string_view value, std::string_view hemi, NmeaCoordinate& c)
{
    // Reset first so every part not set below reads as zero or absent.
    c = NmeaCoordinate{};
    const auto dot = value.find('.');
    // Only a value with a decimal point counts as present, so "4807" gives present 0 and therefore
    // valid 0.
    c.present = dot != std::string_view::npos ? 1 : 0;
    const std::string_view whole = value.substr(0, dot);
    long long w = toInt(whole);
    if (w < 0)
        w = -w;
    w %= 1000000; // more digits than any coordinate: keep the arithmetic in range
    // For "4807.5" the whole part 4807 splits into 48 degrees and 7 minutes.
    const long long deg = w / 100, min = w % 100;
    double f = 0;
    if (dot != std::string_view::npos) {
        // Prefixing "0" to ".5" gives "0.5", the fraction of a minute; a result outside 0..1 is
        // dropped to 0.
        std::string frac = "0";
        frac.append(value.substr(dot));
        f = toDouble(frac);
        if (f < 0 || f >= 1)
            f = 0;
    }
    // f = 0.5 becomes 30 seconds and 0 hundredths; both are truncated, not rounded.
    const int sec = int(f * 60.0);
    c.degrees = std::int16_t(deg);
    c.minutes = std::int16_t(min);
    c.seconds = std::int16_t(sec);
    c.hundredths = std::int16_t(int((f * 60.0 - sec) * 100.0));
    // Uses the full fraction, not the truncated seconds: 48 degrees 7.5 minutes gives 48.125.
    c.decimalDegrees = double(deg) + double(min) / 60.0 + f / 60.0;
    // Hemisphere text other than N, E, S or W leaves hemisphere 0, which makes signedDegrees 0 and
    // valid 0.
    if (hemi == "N" || hemi == "E")
        c.hemisphere = 1;
    else if (hemi == "S" || hemi == "W")
        c.hemisphere = 2;
    c.signedDegrees = c.hemisphere == 1 ? c.decimalDegrees : c.hemisphere == 2 ? -c.decimalDegrees : 0.0;
    c.valid = c.present && c.hemisphere != 0 ? 1 : 0;
}

int twoDigits(std::string_view s, std::size_t at)
{
    // Two characters from `at`, read as by toInt; 0 when the text is too short.
    return at + 2 <= s.size() ? int(toInt(s.substr(at, 2))) : 0;
}

} // namespace

std::string_view field(std::string_view sentence, int n)
{
    // Cutting at '*' first keeps the checksum out of the last field.
    const auto star = sentence.find('*');
    if (star != std::string_view::npos)
        sentence = sentence.substr(0, star);
    std::size_t start = 0;
    // Skips n commas; with fewer commas the field does not exist and an empty view is returned.
    for (int i = 0; i < n; ++i) {
        const auto comma = sentence.find(',', start);
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
    const auto end = sentence.find(',', start);
    return sentence.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

unsigned checksumOf(std::string_view sentence)
{
    // A sentence without '*' is summed to its end.
    std::size_t i = !sentence.empty() && sentence[0] == '$' ? 1 : 0;
    unsigned x = 0;
    for (; i < sentence.size() && sentence[i] != '*'; ++i)
        x ^= static_cast<unsigned char>(sentence[i]);
    return x;
}

bool ggaChecksumOk(std::string_view sentence)
{
    const auto star = sentence.find('*');
    // At least two characters must follow '*'; any beyond the first two are not examined.
    if (star == std::string_view::npos || sentence.size() - star - 1 < 2)
        return false;
    char want[3];
    // The sum is below 256, so it fits two upper-case hex digits; lower-case digits in the
    // sentence do not match.
    std::snprintf(want, sizeof want, "%02X", checksumOf(sentence));
    return sentence[star + 1] == want[0] && sentence[star + 2] == want[1];
}

bool isGga(std::string_view line) { return isTalkerSentence(line, "GGA"); }
bool isRmc(std::string_view line) { return isTalkerSentence(line, "RMC"); }

int ggaFixQuality(std::string_view sentence)
{
    const std::string_view f = field(sentence, 6);
    const long long q = toInt(f);
    return q >= 0 && q <= 8 ? int(q) : 0;
}

GgaFields readGga(std::string_view s)
{
    GgaFields g;
    // The time in double precision rounded to the millisecond: a float keeps
    // only 1/128 s at hhmmss, so 132819.60 would read as 19.593.
    const double t = toDouble(field(s, 1));
    // Example: 132819.60 gives i = 132819, so 13:28:19 and 600 ms; zero, negative or oversized
    // times leave the fields 0.
    if (t > 0 && t < 1e6) {
        const long i = long(t);
        g.hour = std::int16_t(i / 10000);
        g.minute = std::int16_t((i / 100) % 100);
        g.second = std::int16_t(i % 100);
        g.millisecond = std::int16_t(std::min(999L, std::lround((t - double(i)) * 1000.0)));
    }
    const double rawLat = toDouble(field(s, 2)), rawLon = toDouble(field(s, 4));
    // Rejects negatives, NaN, 60 or more minutes and degrees over the limit: 9100.0 reads as 91
    // degrees, an invalid latitude.
    const auto inRange = [](double raw, double limit) {
        if (!std::isfinite(raw) || raw < 0)
            return false;
        const double minutes = raw - 100.0 * std::trunc(raw / 100.0);
        return minutes < 60.0 && degreesMinutes(raw) <= limit;
    };
    g.valid = inRange(rawLat, 90.0) && inRange(rawLon, 180.0);
    // The position is converted even when valid is false, so callers must check valid.
    g.latitude = degreesMinutes(rawLat);
    // Only an exact "S" or "W" flips the sign; any other text, including empty, leaves it
    // positive.
    if (field(s, 3) == "S")
        g.latitude = -g.latitude;
    g.longitude = degreesMinutes(rawLon);
    if (field(s, 5) == "W")
        g.longitude = -g.longitude;
    g.fixQuality = ggaFixQuality(s);
    // Only one to three plain digits set the count; anything else leaves -1.
    if (const std::string_view n = field(s, 7); !n.empty() && n.size() <= 3 &&
                                                 n.find_first_not_of("0123456789") == std::string_view::npos)
        g.satellites = int(toDouble(n));
    g.hdop = float(toDouble(field(s, 8)));
    g.altitude = toDouble(field(s, 9));
    return g;
}

bool decodeRmc(std::string_view s, RmcRecord& out)
{
    const auto star = s.find('*');
    if (star == std::string_view::npos)
        return false;
    std::vector<std::string_view> tok;
    std::string_view body = s.substr(0, star);
    // Every comma starts a token, including empty ones, so "$GPRMC,,V" yields three tokens; tok[0]
    // is the address.
    for (std::size_t start = 0;;) {
        const auto comma = body.find(',', start);
        tok.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    const std::string_view sum = s.substr(star + 1);
    unsigned want = 0;
    // Reads the text after '*' as hex digits of either case, keeping the low 24 bits.
    for (char c : sum)
        want = (want * 16 + unsigned(hexDigit(c))) & 0xffffffu;
    // All checks come before any field is read; ten tokens are needed to reach the date at tok[9].
    if (sum.empty() || want != checksumOf(s) || tok.size() < 10)
        return false;

    RmcRecord r;
    const std::string_view time = tok[1];
    // "123519.25" gives 12:35:19 and 25 hundredths; without the ".ss" part hundredths is 0.
    if (time.size() >= 6) {
        r.hour = twoDigits(time, 0);
        r.minute = twoDigits(time, 2);
        r.second = twoDigits(time, 4);
        r.hundredths = time.size() >= 9 ? twoDigits(time, 7) : 0;
    }
    // 1 for "A", 2 for "V", 0 for anything else.
    r.status = tok[2] == "A" ? 1 : tok[2] == "V" ? 2 : 0;
    decodeCoordinate(tok[3], tok[4], r.latitude);
    decodeCoordinate(tok[5], tok[6], r.longitude);
    // The present flags tell an empty field from a real 0.
    r.speedPresent = tok[7].empty() ? 0 : 1;
    r.speed = toDouble(tok[7]);
    r.coursePresent = tok[8].empty() ? 0 : 1;
    r.course = toDouble(tok[8]);
    const std::string_view date = tok[9];
    if (date.size() >= 6) {
        r.day = twoDigits(date, 0);
        r.month = twoDigits(date, 2);
        const int yy = twoDigits(date, 4);
        // Two-digit years 80..99 map to 1980..1999 and 00..79 to 2000..2079: "230394" gives 23
        // March 1994.
        r.year = yy >= 80 ? 1900 + yy : 2000 + yy;
    }
    r.checksumText = std::string(sum);
    out = std::move(r);
    return true;
}

} // namespace nmea
