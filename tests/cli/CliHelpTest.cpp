// The help texts of the command-line programs: every command answers --help,
// every option in a usage line is described, and what kaldor-sim documents it
// also accepts.

#include "QtSettingsStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Runs a program from the build's bin folder with the arguments (already
// shell-quoted); stdout only, stderr appended when asked.
Result run(const std::string& program, const std::string& args, bool withStderr = false)
{
    // When DELVA_BIN_DIR is unset, programs are looked up in the current directory, so the test
    // must then run from the folder holding the binaries.
    const char* dir = std::getenv("DELVA_BIN_DIR");
    // The arguments are pasted into a shell command as they are, so callers can add redirections
    // such as "</dev/null" or extra options inside a value. stderr is thrown away unless
    // withStderr is set.
    std::string cmd = std::string(dir ? dir : ".") + "/" + program + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    Result r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    std::size_t n;
    // Reads in 4096-byte chunks until end of file, so out holds everything the program printed,
    // however long.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int st = pclose(p);
    // A program ended by a signal gives -1, which never equals the 0, 1 or 2 the tests expect.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Collects the distinct long options in a text. An option must follow the start of the text,
// whitespace, '[', '|' or '(', and be a lowercase letter followed by lowercase letters, digits or
// hyphens. For example, "[--seed N|--mac M]" gives {"--mac", "--seed"}, while "x--y" gives
// nothing. The set drops repeats.
std::set<std::string> optionsIn(const std::string& text)
{
    std::set<std::string> opts;
    static const std::regex opt(R"((^|[\s\[|(])(--[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), opt); it != std::sregex_iterator(); ++it)
        opts.insert((*it)[2].str());
    return opts;
}

// The command names listed under "Commands:" of delva --help.
std::vector<std::string> delvaCommands(const std::string& help)
{
    std::vector<std::string> names;
    // Only lines indented by exactly two spaces and followed by "delva " count as commands; other
    // lines in the block are skipped.
    static const std::regex line(R"(^  delva ([a-z][a-z0-9-]*)\b)");
    std::size_t at = help.find("Commands:");
    std::size_t end = help.find("\n\n", at);
    // The block runs from "Commands:" to the first blank line, or to the end of the text if there
    // is none.
    const std::string block = help.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t pos = 0;
    while (pos < block.size()) {
        std::size_t nl = block.find('\n', pos);
        const std::string l = block.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        std::smatch m;
        if (std::regex_search(l, m, line))
            names.push_back(m[1].str());
        // A last line with no newline ends the loop instead of being searched again.
        pos = nl == std::string::npos ? block.size() : nl + 1;
    }
    return names;
}

} // namespace

TEST(CliHelp, VersionIsTheProjectVersion)
{
    for (const char* program : {"delva", "kaldor-sim", "delvasoft"}) {
        SCOPED_TRACE(program);
        const Result r = run(program, "--version");
        EXPECT_EQ(r.status, 0);
        // The whole output must be exactly one line, the program name, a space and DELVA_VERSION,
        // and nothing else.
        EXPECT_EQ(r.out, std::string(program) + " " + DELVA_VERSION + "\n");
    }
}

TEST(CliHelp, EveryDelvaCommandDescribesEveryOption)
{
    const Result top = run("delva", "--help");
    ASSERT_EQ(top.status, 0);
    const auto names = delvaCommands(top.out);
    // Guards against a broken parse: with an empty name list, the loop below would check nothing
    // and pass.
    for (const char* known : {"acquire", "info", "probe"})
        EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;

    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Both spellings, and --help after other options, give the command's help.
        const Result help = run("delva", name + " --help");
        EXPECT_EQ(help.status, 0);
        // Only stdout is compared, so the two spellings may differ on stderr.
        EXPECT_EQ(run("delva", "help " + name).out, help.out);
        EXPECT_EQ(run("delva", name + " --simulator -h").out, help.out);

        // rfind with position 0 is a prefix test: the help must start with the usage line.
        EXPECT_EQ(help.out.rfind("Usage: delva " + name, 0), 0u) << help.out;
        const std::size_t usageEnd = help.out.find("\n\n");
        if (usageEnd == std::string::npos) {
            ADD_FAILURE() << "no option text after the usage line (CliCommand::help):\n" << help.out;
            continue;
        }
        const std::string usage = help.out.substr(0, usageEnd);
        // body keeps the blank line at its start, so the "\n  " pattern can match the first
        // described option.
        const std::string body = help.out.substr(usageEnd);
        // Each option of the usage line has its own line in the description.
        for (const auto& o : optionsIn(usage)) {
            // An option counts as described when some line indented by two spaces contains it,
            // followed by a word boundary.
            const std::regex described("\\n  [^\\n]*" + o + "\\b");
            EXPECT_TRUE(std::regex_search(body, described)) << o << " is not described:\n" << help.out;
        }
        EXPECT_NE(body.find("--help"), std::string::npos);
    }
}

// delva(1) names every command delva --help lists, with a section of its
// own, and the settings file the program really uses.
TEST(CliHelp, ManPageCoversEveryCommandAndTheSettingsFile)
{
    std::ifstream in(std::string(DELVA_SOURCE_DIR) + "/packaging/man/delva.1");
    ASSERT_TRUE(in) << "packaging/man/delva.1";
    std::stringstream text;
    text << in.rdbuf();
    const std::string man = text.str();
    const auto commands = man.find(".SH COMMANDS"), options = man.find(".SH OPTIONS");
    ASSERT_NE(commands, std::string::npos);
    ASSERT_NE(options, std::string::npos);
    // This assumes COMMANDS comes before OPTIONS in the page; listed is the text between the two
    // headings.
    const std::string listed = man.substr(commands, options - commands);
    const Result top = run("delva", "--help");
    ASSERT_EQ(top.status, 0);
    for (const auto& name : delvaCommands(top.out)) {
        // Each command must stand alone on a bold ".B" line in the COMMANDS section.
        EXPECT_NE(listed.find("\n.B " + name + "\n"), std::string::npos) << name << " is not under COMMANDS";
        EXPECT_NE(man.find(".SS \"delva " + name + "\""), std::string::npos) << name << " has no section";
    }

    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config && *config);
    const std::string file = QtSettingsStore().fileName();
    // The settings file must lie under XDG_CONFIG_HOME, or no relative path exists for the man
    // page to name.
    ASSERT_EQ(file.rfind(config, 0), 0u) << file;
    // For example, config "/tmp/cfg" and file "/tmp/cfg/a/b.conf" give "a/b.conf". The page must
    // show that path after both spellings of the folder.
    const std::string relative = std::filesystem::relative(file, config).string();
    EXPECT_NE(man.find("$XDG_CONFIG_HOME/" + relative), std::string::npos) << relative;
    EXPECT_NE(man.find("~/.config/" + relative), std::string::npos) << relative;
}

TEST(CliHelp, UnknownCommandsAndMissingCommandsFail)
{
    EXPECT_EQ(run("delva", "").status, 2);
    // stderr is merged here because that is where the error message is checked.
    const Result r = run("delva", "no-such-command", true);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("unknown command 'no-such-command'"), std::string::npos);
    EXPECT_EQ(run("delva", "help no-such-command").status, 2);
}

TEST(CliHelp, KaldorSimAcceptsEveryOptionItDescribes)
{
    const Result help = run("kaldor-sim", "--help");
    ASSERT_EQ(help.status, 0);
    const auto opts = optionsIn(help.out);
    // Guards against optionsIn finding too little, which would leave the loop below with nothing
    // to check.
    for (const char* o : {"--interface", "--mac", "--duration", "--seed", "--version"})
        EXPECT_TRUE(opts.count(o)) << o;
    for (const auto& o : opts) {
        if (o == "--help" || o == "--version")
            continue;
        SCOPED_TRACE(o);
        // A valid value for each, and an interface that does not exist: the
        // run must get past option parsing and fail on the interface.
        std::string value = "1";
        if (o == "--mac")
            value = "02:00:00:00:00:09";
        else if (o == "--firmware")
            value = "0x10010265";
        else if (o == "--scene")
            value = DELVA_SOURCE_DIR "/docs/examples/demo-site.scene";
        else if (o == "--scene-profile")
            value = "L2 --scene " DELVA_SOURCE_DIR "/docs/examples/demo-site.scene";
        else if (o == "--scene-start")
            value = "1797000000 --scene " DELVA_SOURCE_DIR "/docs/examples/demo-site.scene";
        // delva-none0 is an interface that does not exist. Parsing succeeds and the run fails with
        // status 1, while a usage error gives 2, as the check below shows.
        const std::string args = o == "--interface" ? "--interface delva-none0"
                                                    : "--interface delva-none0 " + o + " " + value;
        // Empty stdin keeps a program that reads its input from waiting for it.
        const Result r = run("kaldor-sim", args + " </dev/null", true);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out.find("unknown option"), std::string::npos) << r.out;
    }
    const Result bad = run("kaldor-sim", "--interface x --no-such-option", true);
    EXPECT_EQ(bad.status, 2);
}
