#pragma once
// Sub-commands of the `delva` front end register themselves from their own
// source file, so each subsystem adds its command without touching the others.

#include <string>
#include <vector>

struct CliCommand {
    const char* name;
    const char* usage;   // one line, shown by --help
    int (*run)(const std::vector<std::string>& args); // args after the command name
};

// Returns true so it can initialise a static in the command's file.
bool registerCliCommand(const CliCommand& cmd);
const std::vector<CliCommand>& cliCommands();
