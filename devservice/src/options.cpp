/*
 * Turns the command line into ServiceOptions and holds the help text. parse_command_line walks the
 * arguments once, then checks the combined result and fills in the state folder. Repeating --root
 * adds a folder, while repeating another option that takes a value replaces the earlier one. Bad
 * input throws std::invalid_argument, which main reports with exit code 2.
 */
#include "options.h"

#include <cstdlib>
#include <stdexcept>

namespace qm {
namespace {

// Tries XDG_STATE_HOME, then HOME, then /tmp; a variable that is set but empty counts as unset.
std::filesystem::path default_state_dir()
{
    if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "quillmere-devservice";
    const char *home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local/state/quillmere-devservice";
}

long parse_number(const std::string &flag, const std::string &text, long min, long max)
{
    try {
        std::size_t used = 0;
        long n = std::stol(text, &used);
        // stol stops at the first character it cannot use, so "80x" gives used = 2 against a size
        // of 3 and is refused. Text that is no number, trailing characters and values out of range
        // all end in the one message below.
        if (used == text.size() && n >= min && n <= max) return n;
    } catch (const std::exception &) {}
    throw std::invalid_argument(flag + " takes a whole number from " + std::to_string(min) + " to " +
                                std::to_string(max));
}

} // namespace

std::string usage_text()
{
    // The defaults in this text are written by hand and must be kept in step with ServiceOptions
    // and default_state_dir.
    return R"(Usage: quillmere-devservice [options]

A stand-in Quillmere search service that serves the files under its roots.

  --root DIR         folder to index (repeatable)
  --host HOST        address to listen on (default 127.0.0.1)
  --port N           port to listen on; 0 picks a free one (default 9527)
  --server-name TEXT the server name in the configuration (default "Quillmere Dev Server")
  --user NAME        account name (default root)
  --password TEXT    account password; without it the stored one is used, or a random one
                     is generated and printed once
  --state-dir DIR    where launcher groups, configuration, remote servers, rules and the
                     action log are kept (default ~/.local/state/quillmere-devservice)
  --config-file PATH keep the configuration in PATH, a config.json in the desktop client's
                     format (created when missing), instead of the state folder
  --synthetic N      index N generated entries instead of the roots (for benchmarks)
  --test-mode        enable fault injection under /__test__/faults
  --execute-actions  really open files, show folders and fill the clipboard
                     (default: record the actions only)
  --help             show this text
)";
}

CommandLine parse_command_line(int argc, char **argv)
{
    CommandLine cl;
    ServiceOptions &o = cl.options;
    // --help does not end the loop, so a bad option after it is still an error.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
            // Moving i makes the loop step over the value. The next argument is taken whatever it
            // looks like: "--host --port" sets the host to "--port".
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h")
            cl.show_help = true;
        else if (arg == "--root")
            o.roots.emplace_back(value());
        else if (arg == "--host")
            o.host = value();
        else if (arg == "--port")
            o.port = static_cast<int>(parse_number(arg, value(), 0, 65535));
        else if (arg == "--server-name")
            o.server_name = value();
        else if (arg == "--user")
            o.user = value();
        else if (arg == "--password")
            o.password = value();
        else if (arg == "--state-dir")
            o.state_dir = value();
        else if (arg == "--config-file")
            o.config_file = value();
        else if (arg == "--synthetic")
            o.synthetic = static_cast<std::size_t>(parse_number(arg, value(), 0, 50000000));
        else if (arg == "--test-mode")
            o.test_mode = true;
        else if (arg == "--execute-actions")
            o.execute_actions = true;
        else
            throw std::invalid_argument("unknown option " + arg + " (see --help)");
    }
    if (o.user.empty()) throw std::invalid_argument("--user must not be empty");
    // A password that was not given stays unset and passes; only one given as empty text is
    // refused.
    if (o.password && o.password->empty()) throw std::invalid_argument("--password must not be empty");
    if (o.config_file && o.config_file->empty()) throw std::invalid_argument("--config-file must not be empty");
    if (o.state_dir.empty()) o.state_dir = default_state_dir();
    // Help needs no roots. The test on synthetic asks whether the option was given, not for its
    // value, so --synthetic 0 is enough without a root.
    if (!cl.show_help && o.roots.empty() && !o.synthetic)
        throw std::invalid_argument("give at least one --root DIR (or --synthetic N)");
    return cl;
}

} // namespace qm
