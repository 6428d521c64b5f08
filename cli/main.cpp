// delva: the command-line front end of DELVASoft (headless acquisition, probing,
// information about stored files).
#include "CliCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> r;
    return r;
}

void printHelp(std::FILE* out)
{
    std::fprintf(out, "Usage: delva COMMAND [OPTIONS]\n\nCommands:\n");
    auto cmds = cliCommands();
    std::sort(cmds.begin(), cmds.end(), [](const CliCommand& a, const CliCommand& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    for (const auto& c : cmds)
        std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out, "\n  delva --help      show this text\n");
}
} // namespace

bool registerCliCommand(const CliCommand& cmd)
{
    registry().push_back(cmd);
    return true;
}

const std::vector<CliCommand>& cliCommands() { return registry(); }

int main(int argc, char** argv)
{
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printHelp(stdout);
        return 0;
    }
    for (const auto& c : cliCommands()) {
        if (name == c.name)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "delva: unknown command '%s'\n\n", name.c_str());
    printHelp(stderr);
    return 2;
}
