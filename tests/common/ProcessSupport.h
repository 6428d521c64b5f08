#pragma once
// Running the project's programs from a test: the folder they were built in,
// and one run with its exit status and what it wrote to stdout and stderr.

#include "TempDir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace delva::test {

// $DELVA_BIN_DIR, else the folder of the test binary (bin/ of the build).
inline std::filesystem::path binDir()
{
    if (const char* bin = std::getenv("DELVA_BIN_DIR"); bin && *bin)
        return bin;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// In a child after fork(): becomes `program` of binDir() with `args`, or
// ends with status 127 when it cannot.
[[noreturn]] inline void execProgram(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<std::string> all{(binDir() / program).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
}

struct ProgramRun {
    int exit = -1; // 128 + the signal when a signal ended it
    std::string out, err;
};

// Runs `program` of binDir() with `args` and waits for it. Its output goes
// through files in `scratch` so that a large output cannot block it.
inline ProgramRun runProgram(const std::filesystem::path& scratch, const std::string& program,
                             const std::vector<std::string>& args)
{
    const std::filesystem::path out = scratch / "run-stdout.txt", err = scratch / "run-stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            std::_Exit(126);
        execProgram(program, args);
    }
    ProgramRun r;
    if (pid < 0)
        return r;
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFileBytes(out);
    r.err = readFileBytes(err);
    return r;
}

inline ProgramRun runDelva(const std::filesystem::path& scratch, const std::vector<std::string>& args)
{
    return runProgram(scratch, "delva", args);
}

// The lines a shell command prints (standard error included) and its exit
// status, for commands that need the shell's quoting or redirection.
struct ShellRun {
    int status = -1;
    std::vector<std::string> lines;
};

inline ShellRun runShell(const std::string& cmd)
{
    ShellRun r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string l(buf);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        r.lines.push_back(l);
    }
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

} // namespace delva::test
