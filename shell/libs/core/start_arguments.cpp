/*
 * Picks the start options out of the command line and turns them into one request or an error
 * text. One pass collects at most one route or search; the clash with --background is judged after
 * the loop, so the order of the options does not matter.
 */
#include "core/start_arguments.h"

#include "core/control_characters.h"
#include "core/router_paths.h"

#include <string>

namespace quillmere {

std::variant<StartRequest, UsageError> parseStartArguments(const std::vector<std::string_view> &arguments)
{
    StartRequest start;
    std::optional<InstanceRequest> asked;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--background") {
            start.background = true;
            continue;
        }
        std::string_view option;
        // The name must end the argument or be followed by "=", so "--routes" matches nothing and
        // is skipped.
        for (const std::string_view name : {std::string_view("--route"), std::string_view("--search")})
            if (arg == name || (arg.size() > name.size() && arg.rfind(name, 0) == 0 && arg[name.size()] == '='))
                option = name;
        if (option.empty()) continue;
        std::string_view value;
        if (arg.size() > option.size()) {
            value = arg.substr(option.size() + 1);
        } else {
            // The next argument is the value whatever it looks like: "--search --background"
            // searches for "--background" and leaves the background flag unset.
            if (++i == arguments.size()) return UsageError{std::string(option) + " needs a value"};
            value = arguments[i];
        }
        if (asked) return UsageError{"--route and --search are given once, and not together"};
        if (option == "--route") {
            if (!isRouterPath(value))
                return UsageError{"--route " + std::string(value) +
                                  ": not a path of the interface; the paths are: " + routerPathList()};
            asked = RouteRequest{std::string(value)};
        } else {
            asked = SearchRequest{stripControlCharacters(value)};
        }
    }
    if (start.background && asked) return UsageError{"--background shows no window: it takes no --route or --search"};
    if (!start.background) start.handover = asked ? *asked : InstanceRequest{ShowRequest{}};
    return start;
}

} // namespace quillmere
