#pragma once
// Sub-commands of the `delva` front end register themselves from their own
// source file, so each subsystem adds its command without touching the others.
//
// `delva COMMAND --help` (and `delva help COMMAND`) print the usage line and
// then `help`: every option with what it does, its default and its units,
// followed by what the command prints and its exit codes. main.cpp answers
// --help before the command runs, so run() never sees it.

#include <string>
#include <vector>

struct CliCommand {
    const char* name;
    const char* usage;   // "delva NAME [OPTIONS]", optionally followed by a short summary
    int (*run)(const std::vector<std::string>& args); // args after the command name
    const char* help = nullptr; // the option descriptions (several lines, each ending in \n)
};

// Returns true so it can initialise a static in the command's file.
bool registerCliCommand(const CliCommand& cmd);
const std::vector<CliCommand>& cliCommands();
// The command of that name, or null.
const CliCommand* findCliCommand(const std::string& name);
