#include "LocalCentreFile.h"

#include "NumberText.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace localcentre {

bool Read(const std::string& path, LocalCentre& c)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The file is a few dozen bytes; a huge one is not ours.
    std::string text;
    text.resize(4096);
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    const char* p = text.data();
    const char* end = p + text.size();
    // The title: a run of letters, blanks and colons.
    while (p < end && (std::isalpha((unsigned char)*p) || *p == ' ' || *p == ':'))
        ++p;
    double v[3];
    int n = 0;
    while (n < 3 && numtext::parse(p, end, v[n]))
        ++n;
    if (n > 0)
        c.latitude = v[0];
    if (n > 1)
        c.longitude = v[1];
    if (n > 2)
        c.altitude = v[2];
    return true;
}

std::string Format(const LocalCentre& c)
{
    return numtext::fixed(c.latitude, 11) + " " + numtext::fixed(c.longitude, 11) + " " +
           numtext::fixed(c.altitude, 11);
}

CreateResult Create(const std::string& path, const LocalCentre& c)
{
    // O_EXCL: two programs never both believe they wrote the centre.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::AlreadyExists : CreateResult::CannotCreate;
    if (!c.isSet()) {
        ::close(fd);
        ::unlink(path.c_str());
        return CreateResult::NothingToWrite;
    }
    const std::string text = std::string(kHeader) + Format(c);
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        // A half-written centre would be read back wrong on every later run.
        ::unlink(path.c_str());
        return CreateResult::CannotCreate;
    }
    return CreateResult::Written;
}

} // namespace localcentre
