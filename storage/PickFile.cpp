/*
 * Reads and writes the pick list as CSV text: a fixed header line, then one record per pick with
 * 11 columns. Writing builds the whole text with formatLine and hands it to writeFileReplacing;
 * reading checks the path with stat, loads the whole file and passes it to parse. parse rejects
 * the whole file at the first problem, leaving picks empty and error naming the line, so a partly
 * read list never remains.
 */
#include "PickFile.h"

#include "FileReplace.h"
#include "TextFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>

namespace {

// The column count every record must have after the header.
constexpr int kColumns = 11;

bool validUtf8(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned cp = 0;
        // The lead byte gives the sequence length and its payload bits; "é" as C3 A9 decodes to
        // 0xE9 and passes, while C1 A9 decodes to 0x69, below 0x80, and fails as overlong.
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails.
        if (i + std::size_t(more) >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

// Splits one record into fields; false for a quote that is not closed or
// text after a closing quote.
bool splitFields(const std::string& line, std::vector<std::string>& out)
{
    out.clear();
    std::string field;
    std::size_t i = 0;
    for (;;) {
        field.clear();
        // A quoted field may hold commas and line breaks; a doubled quote inside it becomes one
        // quote.
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // After a closing quote only a comma or the end of the record may follow.
            if (i < line.size() && line[i] != ',')
                return false;
        } else {
            while (i < line.size() && line[i] != ',') {
                // A quote inside an unquoted field is rejected, not taken literally.
                if (line[i] == '"')
                    return false;
                field += line[i++];
            }
        }
        out.push_back(field);
        // A trailing comma yields one more empty field: "a," gives two fields.
        if (i >= line.size())
            return true;
        ++i; // the comma
        // Stops as soon as more than kColumns fields are seen, so a record of commas cannot grow
        // the vector unchecked.
        if (out.size() > kColumns)
            return false;
    }
}

bool parseInt(const std::string& s, int& v)
{
    if (s.empty())
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, v);
    // The whole string must be consumed, so "12 " or "+3" fail, and an out-of-range value fails
    // too.
    return ec == std::errc() && p == e;
}

// '.' decimals only: from_chars ignores the locale.
bool parseDouble(const std::string& s, double& v)
{
    if (s.empty() || s.size() > 40)
        return false;
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    // isfinite rejects "inf" and "nan", which from_chars would otherwise accept.
    return ec == std::errc() && p == e && std::isfinite(v);
}

bool parseOptional(const std::string& s, std::optional<double>& v)
{
    // An empty field means the value is absent, not zero.
    if (s.empty()) {
        v.reset();
        return true;
    }
    double d = 0;
    if (!parseDouble(s, d))
        return false;
    v = d;
    return true;
}

std::string optionalNumber(const std::optional<double>& v, int decimals)
{
    return v ? formatNumber(*v, decimals) : std::string();
}

} // namespace

std::string CsvField(const std::string& s)
{
    // Quotes only when needed, doubling inner quotes: a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + '"';
}

// Fixed notation, then trailing zeros and a bare point removed: 1.5 at 4 decimals gives "1.5000",
// then "1.5"; -0.00001 gives "-0.0000", then "-0", written as "0".
std::string formatNumber(double v, int decimals)
{
    if (!std::isfinite(v))
        return "0";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    std::string s(buf, p);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return s;
}

// Appended to the full profile path: "/d/P" gives "/d/P.picks.csv".
std::string PickFile::pathOf(const std::string& profilePath) { return profilePath + ".picks.csv"; }

std::string PickFile::formatLine(const Pick& p)
{
    // Absent coordinates are written as empty fields, which parseOptional reads back as absent.
    std::string l = std::to_string(p.trace) + ',' + std::to_string(p.sample) + ',' + formatNumber(p.timeNs, 4) +
        ',' + formatNumber(p.depthM, 4) + ',' + std::to_string(p.channel) + ',' + optionalNumber(p.easting, 3) +
        ',' + optionalNumber(p.northing, 3) + ',' + optionalNumber(p.latitude, 9) + ',' +
        optionalNumber(p.longitude, 9) + ',' + CsvField(p.code) + ',' + CsvField(p.note);
    return l;
}

std::string PickFile::text() const
{
    std::string t = std::string(kPickHeader) + "\n";
    for (const Pick& p : picks)
        t += formatLine(p) + "\n";
    return t;
}

bool PickFile::write(const std::string& path) const { return writeFileReplacing(path, text()); }

bool PickFile::read(const std::string& path)
{
    picks.clear();
    error.clear();
    struct stat st {};
    // A missing file is an empty list, not an error.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return true;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + " is not a file";
        return false;
    }
    // Upper bound: kMaxPicks records plus the header, each of at most kLineMax bytes and two
    // line-end bytes.
    if (::stat(path.c_str(), &st) == 0 && std::size_t(st.st_size) > (kMaxPicks + 1) * (kLineMax + 2)) {
        error = path + " is too large for a picks file";
        return false;
    }
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        error = "cannot read " + path;
        return false;
    }
    return parse(bytes, path);
}

bool PickFile::parse(const std::string& input, const std::string& where)
{
    picks.clear();
    error.clear();
    auto fail = [&](const std::string& why) {
        picks.clear();
        error = where + ": " + why;
        return false;
    };
    std::string_view bytes(input);
    // A UTF-16 byte order mark is rejected, while the UTF-8 one below is skipped.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return fail("the file is UTF-16, picks files are UTF-8");
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    if (bytes.find('\0') != std::string_view::npos)
        return fail("the file holds NUL bytes (not UTF-8 text)");
    if (!validUtf8(std::string(bytes)))
        return fail("the file is not UTF-8 text");

    // Records: lines, where a quoted field may hold line breaks.
    std::vector<std::string> records;
    std::string cur;
    bool inQuotes = false;
    std::size_t lineBytes = 0;
    // Each quote toggles the quoted state; outside quotes CR, LF or CRLF each end one record,
    // while inside quotes they stay in the record.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"')
            inQuotes = !inQuotes;
        if (!inQuotes && (c == '\n' || c == '\r')) {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            records.push_back(cur);
            cur.clear();
            lineBytes = 0;
            if (records.size() > kMaxPicks + 1)
                return fail("more than " + std::to_string(kMaxPicks) + " picks");
            continue;
        }
        // The byte limit counts the whole record, line breaks inside quotes included.
        if (++lineBytes > kLineMax)
            return fail("line " + std::to_string(records.size() + 1) + " is longer than " +
                        std::to_string(kLineMax) + " bytes");
        cur += c;
    }
    if (inQuotes)
        return fail("a quoted field is not closed");
    // A last line without a line end still counts.
    if (!cur.empty())
        records.push_back(cur);
    // Blank lines at the end are no picks.
    while (!records.empty() && records.back().empty())
        records.pop_back();
    if (records.empty())
        return fail("empty file (no header line)");
    if (records[0] != kPickHeader)
        return fail(std::string("the first line is not the header \"") + kPickHeader + "\"");

    std::vector<std::string> f;
    for (std::size_t r = 1; r < records.size(); ++r) {
        const std::string at = "line " + std::to_string(r + 1) + ": ";
        if (!splitFields(records[r], f))
            return fail(at + "bad quoting");
        if (f.size() != kColumns)
            return fail(at + std::to_string(f.size()) + " columns instead of " + std::to_string(kColumns));
        Pick p;
        // Trace must be at least 1, sample at least 0, and channel within 0 to 255.
        if (!parseInt(f[0], p.trace) || p.trace < 1)
            return fail(at + "bad trace number \"" + f[0] + "\"");
        if (!parseInt(f[1], p.sample) || p.sample < 0)
            return fail(at + "bad sample \"" + f[1] + "\"");
        if (!parseDouble(f[2], p.timeNs))
            return fail(at + "bad time_ns \"" + f[2] + "\"");
        if (!parseDouble(f[3], p.depthM))
            return fail(at + "bad depth_m \"" + f[3] + "\"");
        if (!parseInt(f[4], p.channel) || p.channel < 0 || p.channel > 255)
            return fail(at + "bad channel \"" + f[4] + "\"");
        if (!parseOptional(f[5], p.easting) || !parseOptional(f[6], p.northing))
            return fail(at + "bad easting or northing");
        if (!parseOptional(f[7], p.latitude) || (p.latitude && std::fabs(*p.latitude) > 90))
            return fail(at + "bad latitude \"" + f[7] + "\"");
        if (!parseOptional(f[8], p.longitude) || (p.longitude && std::fabs(*p.longitude) > 180))
            return fail(at + "bad longitude \"" + f[8] + "\"");
        // Easting and northing may appear alone, but latitude and longitude only as a pair.
        if (p.latitude.has_value() != p.longitude.has_value())
            return fail(at + "latitude and longitude go together");
        // Code must be non-empty; the note may be empty.
        if (f[9].empty())
            return fail(at + "no code");
        if (f[9].size() > kTextMax || f[10].size() > kTextMax)
            return fail(at + "code or note longer than " + std::to_string(kTextMax) + " bytes");
        p.code = f[9];
        p.note = f[10];
        picks.push_back(std::move(p));
    }
    return true;
}
