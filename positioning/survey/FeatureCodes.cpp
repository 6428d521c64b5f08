/*
 * Parses a feature-code file into the point and line code lists. Each line is cut and trimmed, a
 * '#' line switches the current section, and a line starting with a digit adds a code and its name
 * to that section. readFeatureCodes reads the whole file and hands it to the parser.
 */
#include "FeatureCodes.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {
constexpr std::size_t kMaxLine = 255;

bool blank(char c) { return c == ' ' || c == '\t'; }
} // namespace

FeatureCodes parseFeatureCodes(std::string_view text)
{
    FeatureCodes out;
    enum { None, Points, Lines } section = None;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        // Lines are read in pieces of at most 255 characters, as the program always has.
        if (line.size() > kMaxLine)
            line.resize(kMaxLine);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (line.empty())
            continue;
        if (line[0] == '#') {
            std::string up = line;
            for (char& c : up)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            // POINTS is tested first, so a header naming both selects points; a header with
            // neither stops collecting until the next header.
            section = up.find("POINTS") != std::string::npos ? Points
                      : up.find("LINES") != std::string::npos ? Lines
                                                              : None;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        std::size_t sep = 0;
        while (sep < line.size() && !blank(line[sep]))
            ++sep;
        if (sep == line.size())
            break; // a bare number ends the file
        errno = 0;
        const long v = std::strtol(line.c_str(), nullptr, 10);
        // Codes too large for int are stored as INT_MAX: 99999999999 becomes 2147483647.
        const int code = (errno == ERANGE || v > INT_MAX) ? INT_MAX : int(v);
        std::size_t nameStart = sep;
        // The name is everything after the first run of blanks or tabs: "1  Manhole" gives
        // "Manhole".
        while (nameStart < line.size() && blank(line[nameStart]))
            ++nameStart;
        FeatureCode fc{code, line.substr(nameStart)};
        // Codes that come before any known section header are dropped.
        if (section == Points)
            out.points.push_back(std::move(fc));
        else if (section == Lines)
            out.lines.push_back(std::move(fc));
    }
    return out;
}

FeatureCodes readFeatureCodes(const std::filesystem::path& file)
{
    std::ifstream f(file, std::ios::binary);
    if (!f)
        return {};
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parseFeatureCodes(text);
}
