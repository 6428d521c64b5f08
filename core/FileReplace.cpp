/*
 * Writes files so that a failure leaves the old contents readable. writeFileReplacing writes a
 * temporary file beside the target, syncs it and renames it over the target. rewriteSmallFile
 * tries that first; when it fails, it overwrites the existing file in place and puts the old bytes
 * back if that overwrite fails too.
 */
#include "FileReplace.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeFileReplacing(const std::string& path, const std::string& bytes)
{
    std::string tmp = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file in the target's own
    // folder, so the later rename stays on one filesystem.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    // Short writes resume after the part already written, and an interrupted call is retried.
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    // Syncing before the rename keeps the rename from publishing data that is still held only in
    // cache.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

namespace {

bool writeAllAt(int fd, const char* p, std::size_t n, off_t at)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
        at += w;
    }
    return true;
}

} // namespace

bool rewriteSmallFile(const std::string& path, const std::string& bytes)
{
    if (writeFileReplacing(path, bytes))
        return true;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Only into blocks the file already owns: growing it needs the space
    // that just ran out.
    const off_t held = ok ? std::max<off_t>(st.st_size, off_t(st.st_blocks) * 512) : 0;
    // held is the larger of the size and the allocated blocks: a 2944-byte file on 8 blocks holds
    // 4096, so up to 4096 bytes may go in. Files over 1 MiB are refused.
    ok = ok && off_t(bytes.size()) <= held && st.st_size <= off_t(1) << 20;
    std::string old;
    if (ok) {
        // The old bytes are kept in memory so they can be written back if the new ones fail.
        old.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < old.size()) {
            const ssize_t r = ::pread(fd, old.data() + got, old.size() - got, off_t(got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
        ok = got == old.size();
    }
    if (ok) {
        // Truncation runs only when the new bytes are shorter than the old file.
        ok = writeAllAt(fd, bytes.data(), bytes.size(), 0) &&
            (off_t(bytes.size()) >= st.st_size || ::ftruncate(fd, off_t(bytes.size())) == 0) && ::fsync(fd) == 0;
        if (!ok) {
            // Put the old header back rather than leave a mixture.
            writeAllAt(fd, old.data(), old.size(), 0);
            [[maybe_unused]] const int r = ::ftruncate(fd, st.st_size);
        }
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}
