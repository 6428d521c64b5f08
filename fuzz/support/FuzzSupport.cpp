/*
 * Gives each fuzzing process one temporary folder, made on the first workFolder() call and removed
 * with everything in it at exit. writeFile drops input bytes there, and removeFiles clears files
 * by name prefix between runs.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fuzz {

namespace {
struct Folder {
    std::string path;
    Folder()
    {
        // Memory-backed when there is one: every input goes through a file, and
        // a disk makes that the slowest part of a run.
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR wins when set and non-empty; otherwise /dev/shm if writable, else /tmp.
        std::string base = (tmp && *tmp) ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/delva-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path.
        if (!mkdtemp(pattern.data())) {
            std::perror("fuzz: mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
} // namespace

const std::string& workFolder()
{
    // A function-local static, built once; its destructor at exit removes the folder.
    static Folder folder;
    return folder.path;
}

std::string writeFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::string path = workFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror("fuzz: fopen");
        std::abort();
    }
    // Empty input skips fwrite, so data may then be null.
    if (size && std::fwrite(data, 1, size, f) != size) {
        std::perror("fuzz: fwrite");
        std::abort();
    }
    std::fclose(f);
    return path;
}

void removeFiles(const std::string& name)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(workFolder(), ec)) {
        // rfind(name, 0) == 0 is a prefix test: "P." matches P.cpss and P.pss.
        if (e.path().filename().string().rfind(name, 0) == 0)
            fs::remove_all(e.path(), ec);
    }
}

} // namespace fuzz
