// delva: the command-line front end of DELVASoft (headless acquisition, probing,
// information about stored files).
#include "CliCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#ifndef DELVA_VERSION
// Used when the build does not define a version.
#define DELVA_VERSION "unknown"
#endif

namespace {
// The function-local static is constructed on first use, which can happen during another file's
// static initialisation through registerCliCommand.
std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> r;
    return r;
}

void printHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: delva COMMAND [OPTIONS]\n\n"
                      "The command-line front end of DELVASoft: measures with the control unit without\n"
                      "a window, and reads the files a measurement leaves.\n\nCommands:\n");
    // Sorts a copy by name, because registration order across files is not fixed.
    auto cmds = cliCommands();
    std::sort(cmds.begin(), cmds.end(), [](const CliCommand& a, const CliCommand& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const auto& c : cmds)
        std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out, "\n"
                      "  delva COMMAND --help   every option of one command\n"
                      "  delva --help           this text\n"
                      "  delva --version        the program's version\n\n"
                      "Settings and default files are kept in $XDG_DATA_HOME/DELVASoft\n"
                      "(~/.local/share/DELVASoft). See delva(1).\n");
}

void printCommandHelp(const CliCommand& c)
{
    std::printf("Usage: %s\n", c.usage);
    // A command without help text shows only its usage line.
    if (c.help)
        std::printf("\n%s", c.help);
}

bool isHelp(const std::string& a) { return a == "--help" || a == "-h"; }
} // namespace

// Always returns true, so each command file can register itself by initialising a static bool.
bool registerCliCommand(const CliCommand& cmd)
{
    registry().push_back(cmd);
    return true;
}

const std::vector<CliCommand>& cliCommands() { return registry(); }

// Linear search returning the first match, so with duplicate names the first registered command
// wins.
const CliCommand* findCliCommand(const std::string& name)
{
    for (const auto& c : registry())
        if (name == c.name)
            return &c;
    return nullptr;
}

int main(int argc, char** argv)
{
    // With no command, the help goes to standard error and the exit status is 2, as for bad
    // arguments.
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (isHelp(name)) {
        printHelp(stdout);
        return 0;
    }
    if (name == "--version" || name == "-V") {
        std::printf("delva %s\n", DELVA_VERSION);
        return 0;
    }
    // "delva help CMD" prints the same text as "delva CMD --help".
    if (name == "help") {
        if (argc < 3) {
            printHelp(stdout);
            return 0;
        }
        if (const CliCommand* c = findCliCommand(argv[2])) {
            printCommandHelp(*c);
            return 0;
        }
        std::fprintf(stderr, "delva: unknown command '%s'\n\n", argv[2]);
        printHelp(stderr);
        return 2;
    }
    if (const CliCommand* c = findCliCommand(name)) {
        // The command sees only the arguments after its own name.
        const std::vector<std::string> args(argv + 2, argv + argc);
        // --help anywhere before a "--" asks for the help, not a run.
        for (const auto& a : args) {
            if (a == "--")
                break;
            if (isHelp(a)) {
                printCommandHelp(*c);
                return 0;
            }
        }
        // The command's return value becomes the program's exit status.
        return c->run(args);
    }
    std::fprintf(stderr, "delva: unknown command '%s'\n\n", name.c_str());
    printHelp(stderr);
    return 2;
}
