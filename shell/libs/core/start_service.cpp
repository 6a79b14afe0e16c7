/*
 * Picks the service address given at start and checks its form. startServiceFrom chooses one text,
 * from the arguments or else the environment, and judge passes it to normaliseServiceAddress and
 * returns either the address or a refusal naming the source. A refused argument ends the search:
 * the environment value does not step in for it.
 */
#include "core/start_service.h"

#include <algorithm>
#include <cctype>

namespace quillmere {

namespace {

constexpr std::string_view option = "--service";

bool isHostNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

bool isValidHost(std::string_view host)
{
    if (host.empty()) return false;
    // A length of 3 means at least one character between the brackets, so "[]" is refused.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    }
    // This check also keeps out a user, path, query or fragment, since "@", "/", "?" and "#" are
    // not host name characters.
    if (!std::all_of(host.begin(), host.end(), isHostNameChar)) return false;
    // Starts and ends with a letter or digit.
    return std::isalnum(static_cast<unsigned char>(host.front())) &&
           std::isalnum(static_cast<unsigned char>(host.back()));
}

bool isValidPort(std::string_view port)
{
    // With at most five digits std::stoi can neither fail nor overflow; "65536" gets this far and
    // is refused by the range.
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    const int value = std::stoi(std::string(port));
    return value >= 1 && value <= 65535;
}

StartService judge(std::string_view text, std::string_view source)
{
    if (auto address = normaliseServiceAddress(text)) return {std::move(address), {}};
    return {std::nullopt, std::string(source) + ": \"" + std::string(text) +
                              "\" is not an http(s) URL of a service, such as http://127.0.0.1:9527"};
}

} // namespace

std::optional<std::string> normaliseServiceAddress(std::string_view text)
{
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    std::string scheme(text.substr(0, separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") return std::nullopt;

    std::string_view authority = text.substr(separator + 3);
    // Only one slash goes; with "localhost:80//" the port is left as "80/" and refused.
    if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
    // An IPv6 address holds colons of its own; the port's colon follows its closing bracket.
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // In "[::1]" the last colon lies before the bracket, so there is no port; in "[::1]:80" it
    // lies after it.
    const bool hasPort = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    const std::string_view host = hasPort ? authority.substr(0, colon) : authority;
    if (!isValidHost(host)) return std::nullopt;
    if (hasPort && !isValidPort(authority.substr(colon + 1))) return std::nullopt;
    return scheme + "://" + std::string(authority);
}

StartService startServiceFrom(const std::vector<std::string> &arguments, const char *environmentValue)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == option) {
            if (i + 1 == arguments.size())
                return {std::nullopt, "--service: a URL must follow, such as --service http://127.0.0.1:9527"};
            return judge(arguments[i + 1], option);
        }
        // "--service=" hands judge an empty text, which is refused, unlike an empty environment
        // value, which counts as not given.
        if (argument.rfind(std::string(option) + "=", 0) == 0) return judge(argument.substr(option.size() + 1), option);
    }
    if (environmentValue && *environmentValue) return judge(environmentValue, startServiceVariable);
    return {};
}

} // namespace quillmere
